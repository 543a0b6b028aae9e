// The night (vkdata night: the backup, VKMAINT, VKBULL) against the two programs run alone,
// and the room its backups take after a week of nights.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "report.hpp"

namespace vk::bench {

struct night_setup {
  std::filesystem::path data;  // where the game directories are made, and removed again
  int runs = 11;
  int divisor = 1;         // the maintenance game's size, as the measurement's table names it
  std::uint64_t seed = 1;  // the table's: the same game as its row of that size
};

// A night within 1.5 times the two programs, first or later, and a week of backups within
// twice the game.
inline constexpr night_targets night_targets_held{1.5, 2.0};

struct night_measurement {
  std::vector<night_row> rows;  // the first night, a later night
  backups_space space;
};

// Makes the game, prints the times of the first and of a later night and the room of a week
// of backups, and removes the game again. Throws wrong_run when a run ends otherwise than it
// must.
night_measurement measure_night(const night_setup& setup);

}  // namespace vk::bench
