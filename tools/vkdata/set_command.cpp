#include <charconv>
#include <optional>

#include "commands.hpp"
#include "data_file.hpp"
#include "record_fields.hpp"
#include "tool_failure.hpp"

namespace vk::data {
namespace {

// FIELD=VALUE, where FIELD is a field's name, or name[i] for text i (from 0) of a list.
struct assignment {
  std::string target;  // as written, for messages
  const field* f = nullptr;
  std::size_t element = 0;
  std::string value;
};

std::optional<std::string> parse_assignment(const record_type& type, const std::string& text,
                                            assignment* a) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    return "\"" + text + "\": write FIELD=VALUE, for example last_on=0";
  a->target = text.substr(0, equals);
  a->value = text.substr(equals + 1);
  std::string name = a->target;
  std::optional<std::size_t> index;
  if (const std::size_t open = name.find('['); open != std::string::npos && name.back() == ']') {
    const std::string digits = name.substr(open + 1, name.size() - open - 2);
    std::size_t i = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
      return a->target + ": the text is chosen by a number, as in tome[0]";
    index = i;
    name.erase(open);
  }
  a->f = find_field(type, name);
  if (!a->f) return name + ": is no field of a " + std::string(type.name) + " record";
  if (a->f->count > 1 && !index) {
    return name + ": holds " + std::to_string(a->f->count) + " texts: set one of them as " + name +
           "[0] to " + name + "[" + std::to_string(a->f->count - 1) + "]";
  }
  if (index && a->f->count == 1) return name + ": holds one value, not a list";
  if (index && *index >= a->f->count) {
    return a->target + ": " + name + " holds texts [0] to [" + std::to_string(a->f->count - 1) +
           "]";
  }
  a->element = index.value_or(0);
  return std::nullopt;
}

std::optional<std::string> apply_assignment(const assignment& a, image_bytes& image) {
  if (a.f->type == field_type::text) return store_text(*a.f, a.element, a.value, image);
  std::int64_t value = 0;
  const char* begin = a.value.data() + (a.value.starts_with('+') ? 1 : 0);
  const char* end = a.value.data() + a.value.size();
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc::result_out_of_range)
    return a.value + " is out of range: the field holds " + range_of(*a.f);
  if (ec != std::errc() || stop != end || begin == end)
    return "\"" + a.value + "\" is not a whole number (" + range_of(*a.f) + ")";
  return store_integer(*a.f, value, image);
}

}  // namespace

int set_command(const std::string& path, const std::string& type_name, std::size_t record_number,
                const std::vector<std::string>& assignments, std::ostream& err) {
  const record_type& type = resolve_record_type(path, type_name);
  platform::file_status read_as;
  record_file file{&type, read_whole_file(path, &read_as)};
  if (record_number < 1 || record_number > file.whole_records()) {
    fail(path + " has " + std::to_string(file.whole_records()) +
         " whole records, numbered from 1: there is no record " + std::to_string(record_number));
  }
  const std::size_t at = (record_number - 1) * type.size;
  image_bytes image(file.record(record_number - 1));

  std::vector<std::string> problems;
  for (const std::string& text : assignments) {
    assignment a;
    if (auto why = parse_assignment(type, text, &a)) {
      problems.push_back(*why);
      continue;
    }
    if (auto why = apply_assignment(a, image)) problems.push_back(a.target + ": " + *why);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems)
      err << "vkdata: " << path << ": record " << record_number << ": " << p << '\n';
    err << "vkdata: " << path << ": nothing written\n";
    return status_error;
  }
  if (file.record(record_number - 1) == image) return status_ok;  // nothing to change
  file.bytes.replace(at, type.size, image);
  replace_whole_file(path, file.bytes, read_as);
  return status_ok;
}

}  // namespace vk::data
