// A game directory that exercises every path of a maintenance run, and the rules that any
// state a failure or a power cut leaves behind must keep.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kit/memory_file_system.hpp"
#include "vkmaint/checks/run_rules.hpp"

namespace vk::fault {

struct game {
  const char* name;
  memory::directory_state files;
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

// Every player dropped, so that the player file is deleted: challenges naming them and one
// between others that lives on, winnings and messages with survivors, no bet file.
game everyone_dropped_game();

// What a fault-free run makes of a directory.
struct clean_run {
  memory::directory_state before, after;
  long operations = 0;
};
clean_run run_clean(const memory::directory_state& files);

// The rules of run_rules.hpp, for a state that `clean` started from or may lead to.
testing::AssertionResult old_or_new(const memory::directory_state& state, const clean_run& clean,
                                    const game& g);
testing::AssertionResult ended_soundly(int status, const std::string& output,
                                       const memory::directory_state& left, const clean_run& clean,
                                       const memory::operation& failed);
// The next run without fault from `state` completes; or, where every player was dropped and
// the player file is gone, stops at once with its one line and changes nothing, as it must.
testing::AssertionResult rerun_ends_soundly(const memory::directory_state& state);

}  // namespace vk::fault
