// The five kinds of record file the game keeps, described once for the tool: the layouts
// come from records.hpp, so no offset or width is written here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records.hpp"

namespace vk::data {

struct record_type {
  std::string_view name;       // the record's name in the game: player, challenge, ...
  std::string_view file_name;  // the file that holds such records
  std::size_t size;
  std::span<const field> fields;
  // The fields a sysop looks at first, in the order of `vkdata dump --table`.
  std::span<const std::string_view> table_columns;
};

std::span<const record_type> record_types();

// The type named `name` (player, challenge, winner, bets, message), if any.
const record_type* find_record_type(std::string_view name);

// The type that the file `path` holds, known from its file name, whatever directory it
// lies in and whatever its letter case.
const record_type* record_type_of_file(std::string_view path);

// The field named `name` of the layout, if any.
const field* find_field(const record_type& type, std::string_view name);

// "its fields are number, bbs_name, ...", for a message about a field that is none.
std::string field_list(const record_type& type);

// "player, challenge, winner, bets, message", for messages.
std::string record_type_names();

// The record type of `path`: the one named by `type_name` when it is not empty, else the
// one its file name tells. Fails when neither names one.
const record_type& resolve_record_type(const std::string& path, const std::string& type_name);

}  // namespace vk::data
