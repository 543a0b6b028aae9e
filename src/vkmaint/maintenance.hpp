// The daily maintenance run and its steps.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>

#include "platform/file_system.hpp"

namespace vk::maint {

// The three values of VKGAME.DAT. Only max_days, the retention limit in days, is used.
struct game_settings {
  std::int16_t sessions_per_day = 0;
  std::int16_t time_per_session = 0;
  std::int16_t max_days = 0;
};

// The rules of the run, for whoever must tell beforehand what it will do (vkdata check).

// Advances a player's absence counter, last_on: 0 for a player active since the last run,
// one more day away otherwise. A counter already at its lowest stays there: no wrap-around
// may turn an absent player into an active one.
constexpr std::int16_t advance_last_on(std::int16_t last_on) {
  if (last_on > 0) return 0;
  if (last_on == std::numeric_limits<std::int16_t>::min()) return last_on;
  return std::int16_t(last_on - 1);
}

// Whether a player whose counter has been advanced has been away too long, and is dropped.
constexpr bool is_dropped(std::int16_t last_on, std::int16_t max_days) {
  return last_on < 0 && -std::int32_t{last_on} > std::int32_t{max_days};
}

// Whether an event's record of age `age` stays, one day older: not withdrawn (a negative
// age), and not older than max_days once raised. An age of 32767 cannot be raised within its
// field: such a record is older than any max_days allows. Decided without a branch.
constexpr bool survives_aging(std::int16_t age, std::int16_t max_days) {
  return (age >= 0) & (std::int32_t{age} + 1 <= std::int32_t{max_days});
}

// What VKMAINT --help prints.
extern const char usage[];

// The whole run: settings, player pass, aging of the four event files, log rotation.
// Prints its notices and at most one failure line to `out`, and the failure's reason in one
// line to `err`; returns the exit status.
int run_maintenance(platform::file_system& fs, std::ostream& out, std::ostream& err);
// The same run, its reasons left unsaid.
int run_maintenance(platform::file_system& fs, std::ostream& out);

// Reads VKGAME.DAT. Ends the run (throws run_failure) when a value cannot be read.
game_settings get_game_data(platform::file_system& fs);

// Each step ends the run by throwing run_failure.
void player_pass(platform::file_system& fs, std::ostream& out, const game_settings& settings);
void age_event_files(platform::file_system& fs, std::ostream& out, const game_settings& settings);

// Turns today's log into yesterday's. Its failures are not examined.
void rotate_logs(platform::file_system& fs);

}  // namespace vk::maint
