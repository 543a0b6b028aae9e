#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/cp437.hpp"
#include "lib/data_file.hpp"
#include "lib/record_fields.hpp"
#include "lib/record_json.hpp"
#include "lib/settings_file.hpp"
#include "lib/tool_failure.hpp"
#include "records.hpp"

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
  if (!a->f)
    return name + ": is no field of a " + std::string(type.name) + " record; " + field_list(type);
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

// The value a field holds now, as a sysop writes it.
std::string shown_value(const assignment& a, std::string_view image) {
  if (a.f->type != field_type::text) return std::to_string(integer_value(*a.f, image));
  return json(cp437_to_utf8(text_bytes(*a.f, image, a.element))).dump();
}

// A whole number as it is written after FIELD=, or why it is none.
std::optional<std::string> parse_whole_number(const std::string& text, const std::string& range,
                                              std::int64_t* value) {
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(begin, end, *value);
  if (ec == std::errc::result_out_of_range) return text + " is out of range: " + range;
  if (ec != std::errc() || stop != end || begin == end)
    return "\"" + text + "\" is not a whole number (" + range.substr(range.find("holds ") + 6) +
           ")";
  return std::nullopt;
}

// `set VKGAME.DAT max_days=21`: the settings written anew as text, their other values as the
// maintenance run reads them now.
int set_settings(const std::string& path, const std::vector<std::string>& words, std::ostream& out,
                 std::ostream& err) {
  platform::file_status read_as;
  std::optional<maint::game_settings> now;
  std::string rejected;
  {
    file_reader reader(path);
    read_as = reader.status();
    const std::filesystem::path p(path);
    const settings_file settings =
        read_settings(*open_game_directory(p.has_parent_path() ? p.parent_path().string() : "."));
    now = settings.values;
    rejected = settings.rejected;
  }
  std::array<std::optional<std::int16_t>, 3> values;
  std::vector<std::string> problems;
  for (const std::string& word : words) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) {
      problems.push_back("\"" + word + "\": write NAME=VALUE, for example max_days=21");
      continue;
    }
    const std::string name = word.substr(0, equals), text = word.substr(equals + 1);
    const auto found = std::find(setting_names.begin(), setting_names.end(), name);
    if (found == setting_names.end()) {
      problems.push_back(name +
                         ": is no value of the settings; they are sessions_per_day, "
                         "time_per_session and max_days");
      continue;
    }
    std::int64_t value = 0;
    const std::string range = "the value holds -32768 to 32767";
    if (auto why = parse_whole_number(text, range, &value)) {
      problems.push_back(name + ": " + *why);
    } else if (value < INT16_MIN || value > INT16_MAX) {
      std::string problem = name;
      problem.append(": ").append(text).append(" is out of range: ").append(range);
      problems.push_back(std::move(problem));
    } else {
      values[std::size_t(found - setting_names.begin())] = std::int16_t(value);
    }
  }
  if (problems.empty() && !now && !(values[0] && values[1] && values[2]))
    problems.push_back("the maintenance run rejects it (" + rejected +
                       "): give all three of sessions_per_day, time_per_session and max_days");
  if (!problems.empty()) {
    for (const std::string& p : problems) err << "vkdata: " << path << ": " << p << '\n';
    err << "vkdata: " << path << ": nothing written\n";
    return status_error;
  }
  std::string content, changes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool known = now.has_value();
    const std::int16_t old = known ? setting_value(*now, i) : std::int16_t{0};
    const std::int16_t value = values[i].value_or(old);
    content += std::to_string(value) + "\r\n";
    if (values[i] && (!known || old != value)) {
      changes += (changes.empty() ? "" : ", ") + std::string(setting_names[i]) + " ";
      changes += (known ? std::to_string(old) : std::string("(unreadable)")) + " -> " +
                 std::to_string(value);
    }
  }
  replace_whole_file(path, content, read_as);
  out << path << ": " << (changes.empty() ? "written anew, every value as it was" : changes)
      << '\n';
  return status_ok;
}

bool is_settings_file(const std::string& path) {
  return same_ignoring_ascii_case(std::filesystem::path(path).filename().string(), "VKGAME.DAT");
}

std::optional<std::string> apply_assignment(const assignment& a, image_bytes& image) {
  if (a.f->type == field_type::text) return store_text(*a.f, a.element, a.value, image);
  std::int64_t value = 0;
  if (auto why = parse_whole_number(a.value, "the field holds " + range_of(*a.f), &value))
    return why;
  return store_integer(*a.f, value, image);
}

}  // namespace

int set_command(const std::string& path, const std::string& type_name,
                const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  if (type_name.empty() && is_settings_file(path)) return set_settings(path, words, out, err);
  const record_type& type = resolve_record_type(path, type_name);
  if (words.empty()) fail("which record to change is missing: write N FIELD=VALUE");
  const std::string& n = words[0];
  std::size_t record_number = 0;
  const auto [stop, ec] = std::from_chars(n.data(), n.data() + n.size(), record_number);
  if (ec != std::errc() || stop != n.data() + n.size() || record_number == 0)
    fail("\"" + n + "\" is no record number: records are numbered from 1");
  const std::vector<std::string> assignments(words.begin() + 1, words.end());
  if (assignments.empty()) fail("which field to change is missing: write FIELD=VALUE after N");

  file_reader reader(path);
  const platform::file_status read_as = reader.status();
  const std::uint64_t whole = read_as.size / type.size;
  if (record_number > whole) {
    fail(path + " has " + std::to_string(whole) +
         " whole records, numbered from 1: there is no record " + std::to_string(record_number));
  }
  const std::uint64_t at = (record_number - 1) * type.size;
  reader.seek(at);
  const image_bytes before(reader.read(type.size));
  if (before.size() < type.size) fail(path + " changed while it was edited; it is unchanged");
  image_bytes image = before;

  std::vector<std::string> problems;
  std::string changes;
  for (const std::string& text : assignments) {
    assignment a;
    if (auto why = parse_assignment(type, text, &a)) {
      problems.push_back(*why);
      continue;
    }
    const std::string was = shown_value(a, image);
    if (auto why = apply_assignment(a, image)) {
      problems.push_back(a.target + ": " + *why);
      continue;
    }
    const std::string now = shown_value(a, image);
    if (now != was) {
      if (!changes.empty()) changes += ", ";
      changes.append(a.target).append(" ").append(was).append(" -> ").append(now);
    }
  }
  if (!problems.empty()) {
    for (const std::string& p : problems)
      err << "vkdata: " << path << ": record " << record_number << ": " << p << '\n';
    err << "vkdata: " << path << ": nothing written\n";
    return status_error;
  }
  const std::string where = path + ": record " + std::to_string(record_number) + ": ";
  if (before == image) {
    out << where << "unchanged: every field already holds its value\n";
    return status_ok;
  }

  // The file copied piece by piece, the record changed on the way.
  file_replacement replacement(path);
  reader.seek(0);
  for (std::uint64_t copied = 0; copied < at;) {
    const std::string_view piece =
        reader.read(std::size_t(std::min<std::uint64_t>(platform::large_transfer, at - copied)));
    if (piece.empty()) fail(path + " changed while it was edited; it is unchanged");
    replacement.write(piece);
    copied += piece.size();
  }
  replacement.write(image);
  (void)reader.read(type.size);
  for (;;) {
    const std::string_view piece = reader.read(platform::large_transfer);
    replacement.write(piece);
    if (piece.size() < platform::large_transfer) break;
  }
  reader.close();
  replacement.commit(read_as);
  out << where << changes << '\n';
  return status_ok;
}

namespace {

struct set_request {
  std::string file, type;
  std::vector<std::string> words;
};

}  // namespace

registered_command register_set(CLI::App& app) {
  auto request = std::make_shared<set_request>();
  CLI::App* command = add_command(
      app, "set",
      "Changes fields of record N of FILE, every other byte as it was; for example "
      "'vkdata set PLAYER.DAT 3 last_on=0' brings player 3 back. Texts of a list are set as "
      "tome[0]=Fireball. VKGAME.DAT takes no N: 'vkdata set VKGAME.DAT max_days=21' writes "
      "the settings anew. Nothing is written when any value does not fit; what changed is "
      "told in one line.");
  add_text(command, "FILE", request->file, "the file to change", need::required);
  add_texts(command, "N FIELD=VALUE", request->words,
            "the record's number, from 1 (none for VKGAME.DAT), then the fields to "
            "change and their new values",
            need::required);
  add_type_option(command, request->type);
  return {command, [request] {
            return set_command(request->file, request->type, request->words, std::cout, std::cerr);
          }};
}

}  // namespace vk::data
