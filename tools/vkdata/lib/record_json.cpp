#include "lib/record_json.hpp"

#include <cstdint>
#include <limits>

#include "lib/base64.hpp"
#include "lib/cp437.hpp"

namespace vk::data {
namespace {

// Members that are not fields: labels that a dump writes and a load accepts.
constexpr std::string_view record_member = "record";
constexpr std::string_view file_member = "file";
constexpr std::string_view image_member = "image";
constexpr std::string_view partial_member = "partial";

std::optional<std::string> check_label(const std::string& key, const json& value) {
  if (key == record_member && !(value.is_number_integer() && value.get<std::int64_t>() >= 1))
    return "must be a record number from 1 on";
  if (key == file_member && !value.is_string()) return "must be a file name";
  return std::nullopt;
}

std::optional<std::string> apply_integer(const field& f, const json& value, image_bytes& image) {
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return value.dump() + " is out of range: the field holds " + range_of(f);
  if (!value.is_number_integer())
    return "must be a whole number (" + range_of(f) + "), not " + value.dump();
  return store_integer(f, value.get<std::int64_t>(), image);
}

std::optional<std::string> apply_text(const field& f, std::size_t element, const json& value,
                                      image_bytes& image) {
  if (!value.is_string()) return "must be a text in quotes, not " + value.dump();
  return store_text(f, element, value.get_ref<const std::string&>(), image);
}

std::string element_name(const field& f, std::size_t element) {
  return std::string(f.name) + "[" + std::to_string(element) + "]";
}

}  // namespace

json field_to_json(const field& f, std::string_view image) {
  if (f.type != field_type::text) return integer_value(f, image);
  if (f.count == 1) return cp437_to_utf8(text_bytes(f, image));
  json texts = json::array();
  for (std::size_t e = 0; e < f.count; ++e) texts.push_back(cp437_to_utf8(text_bytes(f, image, e)));
  return texts;
}

json record_to_json(const record_type& type, std::string_view image, std::size_t number) {
  json object;
  object[record_member] = number;
  for (const field& f : type.fields) object[std::string(f.name)] = field_to_json(f, image);
  object[image_member] = base64_encode(image);
  return object;
}

json partial_record_to_json(std::string_view tail, std::size_t number) {
  json object;
  object[record_member] = number;
  object[partial_member] = true;
  object[image_member] = base64_encode(tail);
  return object;
}

bool is_partial_record(const json& object) {
  return object.is_object() && object.contains(partial_member);
}

std::vector<member_problem> apply_field_json(const field& f, const json& value,
                                             image_bytes& image) {
  const std::string name(f.name);
  if (f.type != field_type::text) {
    if (auto why = apply_integer(f, value, image)) return {{name, *why}};
    return {};
  }
  if (f.count == 1) {
    if (auto why = apply_text(f, 0, value, image)) return {{name, *why}};
    return {};
  }
  if (!value.is_array() || value.size() != f.count)
    return {{name, "must be a list of " + std::to_string(f.count) + " texts"}};
  std::vector<member_problem> problems;
  for (std::size_t e = 0; e < f.count; ++e)
    if (auto why = apply_text(f, e, value[e], image))
      problems.push_back({element_name(f, e), *why});
  return problems;
}

std::vector<member_problem> record_from_json(const record_type& type, const json& object,
                                             image_bytes* image) {
  if (!object.is_object()) return {{"", "is not a JSON object"}};
  std::vector<member_problem> problems;
  image->assign(type.size, '\0');
  if (const auto found = object.find(image_member); found != object.end()) {
    const std::optional<std::string> bytes =
        found->is_string() ? base64_decode(found->get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) {
      problems.push_back({std::string(image_member), "is not base64 text"});
    } else if (bytes->size() != type.size) {
      problems.push_back({std::string(image_member),
                          "holds " + std::to_string(bytes->size()) + " bytes; a " +
                              std::string(type.name) + " record has " + std::to_string(type.size)});
    } else {
      *image = *bytes;
    }
  }
  for (const auto& [key, value] : object.items()) {
    if (key == image_member) continue;
    if (key == record_member || key == file_member) {
      if (auto why = check_label(key, value)) problems.push_back({key, *why});
      continue;
    }
    const field* f = find_field(type, key);
    if (!f) {
      problems.push_back(
          {key, "is no field of a " + std::string(type.name) + " record; " + field_list(type)});
      continue;
    }
    for (member_problem& p : apply_field_json(*f, value, *image)) problems.push_back(std::move(p));
  }
  return problems;
}

std::vector<member_problem> partial_record_from_json(const record_type& type, const json& object,
                                                     std::string* tail) {
  std::vector<member_problem> problems;
  for (const auto& [key, value] : object.items()) {
    if (key == partial_member) {
      if (value != true) problems.push_back({key, "must be true"});
    } else if (key == record_member || key == file_member) {
      if (auto why = check_label(key, value)) problems.push_back({key, *why});
    } else if (key != image_member) {
      problems.push_back({key, "a partial record holds only its image: it has no fields"});
    }
  }
  const auto found = object.find(image_member);
  const std::optional<std::string> bytes = found != object.end() && found->is_string()
                                               ? base64_decode(found->get_ref<const std::string&>())
                                               : std::nullopt;
  if (!bytes) {
    problems.push_back({std::string(image_member), "must be the partial record's bytes in base64"});
  } else if (bytes->empty() || bytes->size() >= type.size) {
    problems.push_back(
        {std::string(image_member), "holds " + std::to_string(bytes->size()) +
                                        " bytes; a partial " + std::string(type.name) +
                                        " record has 1 to " + std::to_string(type.size - 1)});
  } else {
    *tail = *bytes;
  }
  return problems;
}

}  // namespace vk::data
