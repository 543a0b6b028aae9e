// The daily maintenance run and its steps.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/file_system.hpp"

namespace vk::maint {

// The three values of VKGAME.DAT. Only max_days, the retention limit in days, is used.
struct game_settings {
  std::int16_t sessions_per_day = 0;
  std::int16_t time_per_session = 0;
  std::int16_t max_days = 0;
};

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
