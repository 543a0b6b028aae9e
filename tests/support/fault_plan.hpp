// The plan that the swapped functions of a table of system calls follow in a test: from which
// call they fail, how many fail, with which error, how many bytes one read or write moves,
// and the counts the test checks afterwards. The tables hold plain function pointers, so a
// test file keeps its plan in a variable that its swapped functions share.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vk::test {

template <class Error, class Size>
struct fault_plan {
  Error error{};                // the error of the failing calls
  int failures = -1;            // how many calls fail from fails_from on (-1: every one)
  int fails_from = 1;           // the first call that fails (1 = the first)
  int calls = 0;                // calls of the swapped function so far
  Size most = 0;                // for reads and writes: the most bytes one call moves (0: all)
  int opens = 0;                // files opened
  int closes = 0;               // files closed
  int deletes = 0;              // files removed
  Error end_error{};            // the error a search of a directory ends with
  std::uint32_t attribute = 0;  // what a look at a file adds to its attributes

  // Whether this call of the swapped function fails (the caller then leaves `error`).
  bool fails_now() {
    ++calls;
    if (calls < fails_from || failures == 0) return false;
    if (failures > 0) --failures;
    return true;
  }

  // How many of `n` bytes one call moves.
  Size limited(Size n) const { return most == 0 ? n : std::min(n, most); }
};

}  // namespace vk::test
