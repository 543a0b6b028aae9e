// A game directory that exercises every path of a maintenance run, and the rules that any
// state a failure or a power cut leaves behind must keep.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fault/memory_file_system.hpp"

namespace vk::fault {

inline const std::vector<std::string> data_files{"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",
                                                 "VKBET.DAT", "VKMSG.DAT"};

struct game {
  const char* name;
  directory_state files;
  // The players that the run drops: their challenges are withdrawn.
  std::vector<std::string> dropped;
  // The size each data file has after a fault-free run; absent when the run deletes it.
  std::map<std::string, std::size_t> size_after;
};

inline void PrintTo(const game& g, std::ostream* os) {
  *os << g.name;
}

// Players kept and dropped (names in other letter case in the challenges that name them),
// a vial ordered, all four event files with survivors, withdrawn and expired records,
// records cut short at the end of three files, and both logs.
game representative_game();

// Event files in which nothing survives, one of them empty, one missing; today's log only.
game trimmed_game();

// What a fault-free run makes of a directory.
struct clean_run {
  directory_state before, after;
  std::string output;
  long operations = 0;
};
clean_run run_clean(const directory_state& files);

// Every data file holds its complete old bytes or its complete new bytes, or is absent
// where the clean run deletes it. VKCHAL.DAT may also be in the game's own intermediate
// state: its old records, of which some that name a dropped player are withdrawn in place
// (age -1), before the aging removes them. Once PLAYER.DAT no longer holds the dropped
// players, no live challenge of theirs may remain. Today's log is in VKLOG.DAT or in
// VKYLOG.DAT.
testing::AssertionResult old_or_new(const directory_state& state, const clean_run& clean,
                                    const game& g);

// A run that failed printed its notices, then one failure line, and returned 1.
testing::AssertionResult failed_with_one_line(int status, const std::string& output);

// A run without fault from `state` completes with status 0, prints no failure and leaves no
// scratch file of its own.
testing::AssertionResult rerun_completes(const directory_state& state);

// A run that completed printed no failure, only the notices of files with nothing to move.
testing::AssertionResult only_notices(const std::string& output);

}  // namespace vk::fault
