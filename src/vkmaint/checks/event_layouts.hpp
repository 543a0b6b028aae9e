// The four event files as their format describes them, written apart from the program's
// own table so that tests and fuzzers check the program against the format.
#pragma once

#include <cstddef>
#include <ostream>

namespace vk::test {

struct event_layout {
  const char* file;
  std::size_t size;    // of one record
  std::size_t age_at;  // offset of the age
  const char* none_yet;
  const char* none_left;
};

// In the order the maintenance run ages them.
inline constexpr event_layout event_layouts[] = {
    {"VKCHAL.DAT", 96, 86, "No challenges have been made yet.\n",
     "There were no active challenges to move.\n"},
    {"VKWIN.DAT", 130, 128, "No winnings have been made yet.\n",
     "There were no active winnings to move.\n"},
    {"VKBET.DAT", 134, 132, "No bets have been made yet.\n",
     "There were no active bets to move.\n"},
    {"VKMSG.DAT", 168, 166, "There are no messages to check.\n",
     "There were no active messages to move.\n"},
};

// Names a test case after its file.
inline void PrintTo(const event_layout& l, std::ostream* os) {
  *os << l.file;
}

}  // namespace vk::test
