#include "lib/record_types.hpp"

#include <array>

#include "game_files.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {
namespace {

constexpr std::array<std::string_view, 9> player_columns{"number", "pc_name",    "class",
                                                         "level",  "experience", "rooms_won",
                                                         "vials",  "make_vial",  "last_on"};
constexpr std::array<std::string_view, 8> challenge_columns{
    "er", "ee", "accepted", "age", "fights", "er_won", "ee_won", "purse"};
constexpr std::array<std::string_view, 5> winner_columns{"er", "ee", "better", "winnings", "age"};
constexpr std::array<std::string_view, 7> bets_columns{"er",     "ee",       "better", "bet",
                                                       "on_who", "how_many", "age"};
constexpr std::array<std::string_view, 4> message_columns{"name", "from", "age", "msg"};

// NEW.DAT holds players too: it is the player file of a run that stopped half-way.
constexpr std::array types{
    record_type{"player", player_file.name, player_file.record_size, player_fields::all,
                player_columns},
    record_type{"challenge", challenge_file.name, challenge_file.record_size, challenge_fields::all,
                challenge_columns},
    record_type{"winner", winner_file.name, winner_file.record_size, winner_fields::all,
                winner_columns},
    record_type{"bets", bets_file.name, bets_file.record_size, bets_fields::all, bets_columns},
    record_type{"message", message_file.name, message_file.record_size, message_fields::all,
                message_columns},
};

}  // namespace

std::span<const record_type> record_types() {
  return types;
}

const record_type* find_record_type(std::string_view name) {
  for (const record_type& t : types)
    if (t.name == name) return &t;
  return nullptr;
}

const record_type* record_type_of_file(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (same_ignoring_ascii_case(base, new_player_file.name)) return &types[0];
  for (const record_type& t : types)
    if (same_ignoring_ascii_case(base, t.file_name)) return &t;
  return nullptr;
}

const field* find_field(const record_type& type, std::string_view name) {
  for (const field& f : type.fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::string record_type_names() {
  std::string names;
  for (const record_type& t : types) {
    if (!names.empty()) names += ", ";
    names += t.name;
  }
  return names;
}

std::string field_list(const record_type& type) {
  std::string list = "its fields are ";
  for (const field& f : type.fields) {
    if (&f != &type.fields.front()) list += &f == &type.fields.back() ? " and " : ", ";
    list += f.name;
  }
  return list;
}

const record_type& resolve_record_type(const std::string& path, const std::string& type_name) {
  if (!type_name.empty()) {
    if (const record_type* t = find_record_type(type_name)) return *t;
    fail("no record type " + type_name + ": the types are " + record_type_names());
  }
  if (const record_type* t = record_type_of_file(path)) return *t;
  fail("cannot tell from its name what " + path + " holds: name its records with --type (" +
       record_type_names() + ")");
}

}  // namespace vk::data
