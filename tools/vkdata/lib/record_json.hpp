// One record as a JSON object and back: every field of the layout under its own name, the
// record's number (from 1, as the game numbers its players) and its whole image in base64.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/record_fields.hpp"
#include "lib/record_types.hpp"

namespace vk::data {

// Objects keep their members in the order of the layout.
using json = nlohmann::ordered_json;

json record_to_json(const record_type& type, std::string_view image, std::size_t number);

// The bytes of a record cut short at the end of its file, so that a dump hides nothing.
json partial_record_to_json(std::string_view tail, std::size_t number);

// A field's value in the form record_to_json gives it.
json field_to_json(const field& f, std::string_view image);

// What is wrong with one member of an object.
struct member_problem {
  std::string member;  // the field or member name
  std::string text;
};

// Builds a record from an object: its fields applied over its image, or over zeros when
// it has none. Returns every problem; the image is complete only when there is none.
std::vector<member_problem> record_from_json(const record_type& type, const json& object,
                                             image_bytes* image);

// Applies one field's JSON value; returns why it cannot be stored, or nothing.
std::vector<member_problem> apply_field_json(const field& f, const json& value, image_bytes& image);

// True for an object made by partial_record_to_json.
bool is_partial_record(const json& object);

// The bytes of a partial record's object, shorter than a record of `type`.
std::vector<member_problem> partial_record_from_json(const record_type& type, const json& object,
                                                     std::string* tail);

}  // namespace vk::data
