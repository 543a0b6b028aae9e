// Large game directories for the benchmark, built from the record layouts alone, with what a
// maintenance run must leave of them worked out while they are made.
#pragma once

#include <cstdint>
#include <string>

namespace vk::bench {

// How many records of each kind a directory holds.
struct game_size {
  std::int64_t players = 0;
  std::int64_t challenges = 0;
  std::int64_t events = 0;  // winnings, bets and messages, each
};

// The largest directory measured, and a part of it: 1/divisor of every count.
inline constexpr game_size full_game{32768, 100000, 100000};
game_size part_of(const game_size& size, int divisor);

inline constexpr std::int16_t bench_max_days = 14;

// Whole records that stay in each file after one maintenance run.
struct maintenance_outcome {
  std::int64_t players = 0;
  std::int64_t challenges = 0;
  std::int64_t winnings = 0;
  std::int64_t bets = 0;
  std::int64_t messages = 0;
};

// Writes VKGAME.DAT, PLAYER.DAT, the four event files and both logs into the existing
// directory `dir`. About half of the players have been away too long, most challenges name
// one of them, and the other event files mix live, withdrawn and expired records. The same
// size and seed give the same bytes.
maintenance_outcome write_maintenance_game(const std::string& dir, const game_size& size,
                                           std::uint64_t seed);

// The bulletin rows for `players` players: all values fit their columns, so each bulletin
// has a known length.
struct bulletin_outcome {
  std::int64_t ans_bytes = 0;
  std::int64_t msg_bytes = 0;
};

// Writes a PLAYER.DAT of `players` players into the existing directory `dir`.
bulletin_outcome write_bulletin_game(const std::string& dir, std::int64_t players,
                                     std::uint64_t seed);

}  // namespace vk::bench
