// The game's files, each written down once: its name as the game spells it, what it holds,
// the size of its records and the field that counts their days, and whether the maintenance
// run rewrites it. Every list of the game's files, in the programs and in the tools, is made
// from this one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "records.hpp"

namespace vk {

// What a file of the game's directory holds.
enum class file_role {
  settings,  // the three values of VKGAME.DAT
  players,   // PLAYER.DAT, one record a player
  event,     // challenges, winnings, bets and messages: records that age a day every night
  log,       // today's log and yesterday's
  bulletin,  // the ranking VKBULL writes
  scratch,   // a file being written, renamed over its data file once whole
};

struct game_file {
  std::string_view name;
  file_role role = file_role::scratch;
  std::size_t record_size = 0;  // of one record; 0 for a file that holds no records
  i16_field age{};              // the days of a record: an event's age, a player's last_on
  bool rewritten = false;       // the maintenance run rewrites it, through a scratch file
};

inline constexpr game_file settings_file{"VKGAME.DAT", file_role::settings};
inline constexpr game_file player_file{"PLAYER.DAT", file_role::players, record,
                                       player_fields::last_on, true};
inline constexpr game_file challenge_file{"VKCHAL.DAT", file_role::event, chal_rec,
                                          challenge_fields::age, true};
inline constexpr game_file winner_file{"VKWIN.DAT", file_role::event, win_rec, winner_fields::age,
                                       true};
inline constexpr game_file bets_file{"VKBET.DAT", file_role::event, bet_rec, bets_fields::age,
                                     true};
inline constexpr game_file message_file{"VKMSG.DAT", file_role::event, mess_rec,
                                        message_fields::age, true};
inline constexpr game_file today_log{"VKLOG.DAT", file_role::log};
inline constexpr game_file yesterday_log{"VKYLOG.DAT", file_role::log};
// The scratch files of the maintenance run: the players who stay, an event file's survivors.
inline constexpr game_file new_player_file{"NEW.DAT", file_role::scratch, record};
inline constexpr game_file event_scratch_file{"TEMP.DAT", file_role::scratch};
inline constexpr game_file ansi_bulletin{"VKBULL.ANS", file_role::bulletin};
inline constexpr game_file text_bulletin{"VKBULL.MSG", file_role::bulletin};
inline constexpr game_file bulletin_scratch_file{"VKBULL.TMP", file_role::scratch};

// Every fixed name under which the game and its utilities keep a file in the game's
// directory. The event files stand in the order the maintenance run ages them.
inline constexpr std::array game_files{
    settings_file, player_file,   challenge_file,       winner_file,     bets_file,
    message_file,  today_log,     yesterday_log,        new_player_file, event_scratch_file,
    ansi_bulletin, text_bulletin, bulletin_scratch_file};

constexpr bool is_event_file(const game_file& f) {
  return f.role == file_role::event;
}
constexpr bool is_rewritten(const game_file& f) {
  return f.rewritten;
}
// The files the programs look for in any letter case: all but the bulletins and their
// scratch file, which VKBULL only writes.
constexpr bool is_read_by_the_programs(const game_file& f) {
  return f.role != file_role::bulletin && f.name != bulletin_scratch_file.name;
}

namespace detail {
template <bool (*Keep)(const game_file&)>
constexpr std::size_t count_game_files() {
  return std::size_t(std::count_if(game_files.begin(), game_files.end(), Keep));
}
}  // namespace detail

// The game's files that `Keep` keeps, in the order of game_files.
template <bool (*Keep)(const game_file&)>
inline constexpr auto game_files_where = [] {
  std::array<game_file, detail::count_game_files<Keep>()> kept{};
  std::copy_if(game_files.begin(), game_files.end(), kept.begin(), Keep);
  return kept;
}();

// The four event files, in the order the maintenance run ages them.
inline constexpr auto event_files = game_files_where<is_event_file>;
// The files the maintenance run rewrites when they are there.
inline constexpr auto rewritten_files = game_files_where<is_rewritten>;

// The names of game_files, for the layers that take a list of names.
inline constexpr auto game_file_names = [] {
  std::array<std::string_view, game_files.size()> names{};
  std::transform(game_files.begin(), game_files.end(), names.begin(),
                 [](const game_file& f) { return f.name; });
  return names;
}();

// The game file of the name `name`, in any letter case; nullptr for none.
constexpr const game_file* find_game_file(std::string_view name) {
  for (const game_file& f : game_files)
    if (same_ignoring_ascii_case(name, f.name)) return &f;
  return nullptr;
}

static_assert(event_files.size() == 4 && event_files[0].name == challenge_file.name);
static_assert(rewritten_files.size() == 5 && rewritten_files[0].name == player_file.name);

}  // namespace vk
