#include "failure.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace vk {
namespace {

// However a run's steps end, the run prints at most one line and says how it ended.
TEST(Failure, ARunEndsWithOneLineWhateverStopsIt) {
  struct ending_case {
    const char* name;
    std::function<int()> steps;
    int status;
    const char* output;
  };
  const ending_case cases[] = {
      {"completed", [] { return 0; }, 0, ""},
      {"run_failure", []() -> int { fail("Error: Could not read PLAYER.DAT file.\n"); }, 1,
       "Error: Could not read PLAYER.DAT file.\n"},
      {"out_of_memory", []() -> int { throw std::bad_alloc(); }, 1,
       "Error: VKTEST stopped: out of memory.\n"},
      {"other_exception", []() -> int { throw std::length_error("too long\nby far"); }, 1,
       "Error: VKTEST stopped: too long by far.\n"},
      {"its_own_period", []() -> int { throw std::runtime_error("no more."); }, 1,
       "Error: VKTEST stopped: no more.\n"},
      {"no_exception_class", []() -> int { throw 42; }, 1,
       "Error: VKTEST stopped: an unknown failure.\n"},
  };
  for (const ending_case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(run_to_the_end("VKTEST", out, c.steps), c.status) << c.name;
    EXPECT_EQ(out.str(), c.output) << c.name;
  }
}

TEST(Failure, RunFailureIsAnExceptionThatGivesItsLine) {
  try {
    fail("Error: Could not write NEW.DAT file.\n");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error: Could not write NEW.DAT file.\n");
  }
}

}  // namespace
}  // namespace vk
