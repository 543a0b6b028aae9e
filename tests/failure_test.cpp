#include "failure.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/kit/forwarding_file_system.hpp"

namespace vk {
namespace {

// However a run's steps end, the run prints at most one line and says how it ended, and
// after a failure one line of its reason.
TEST(Failure, ARunEndsWithOneLineAndOneReasonWhateverStopsIt) {
  struct ending_case {
    const char* name;
    std::function<int()> steps;
    int status;
    const char* output;
    const char* reason;
  };
  const ending_case cases[] = {
      {"completed", [] { return 0; }, 0, "", ""},
      {"run_failure",
       []() -> int { fail("Error: Could not read PLAYER.DAT file.\n", "PLAYER.DAT: I/O error"); },
       1, "Error: Could not read PLAYER.DAT file.\n", "VKTEST: PLAYER.DAT: I/O error\n"},
      {"reason_of_two_lines", []() -> int { fail("Error: X.\n", "X.DAT: one\ntwo"); }, 1,
       "Error: X.\n", "VKTEST: X.DAT: one two\n"},
      {"no_reason_given", []() -> int { fail("Error: X.\n", ""); }, 1, "Error: X.\n",
       "VKTEST: failed\n"},
      {"out_of_memory", []() -> int { throw std::bad_alloc(); }, 1,
       "Error: VKTEST stopped: out of memory.\n", "VKTEST: out of memory\n"},
      {"other_exception", []() -> int { throw std::length_error("too long\nby far"); }, 1,
       "Error: VKTEST stopped: too long by far.\n", "VKTEST: too long by far\n"},
      {"its_own_period", []() -> int { throw std::runtime_error("no more."); }, 1,
       "Error: VKTEST stopped: no more.\n", "VKTEST: no more.\n"},
      {"empty_what", []() -> int { throw std::runtime_error(""); }, 1, "Error: VKTEST stopped: .\n",
       "VKTEST: an unknown failure\n"},
      {"no_exception_class", []() -> int { throw 42; }, 1,
       "Error: VKTEST stopped: an unknown failure.\n", "VKTEST: an unknown failure\n"},
  };
  for (const ending_case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(run_to_the_end("VKTEST", out, err, c.steps), c.status) << c.name;
    EXPECT_EQ(out.str(), c.output) << c.name;
    EXPECT_EQ(err.str(), c.reason) << c.name;
  }
}

TEST(Failure, RunFailureIsAnExceptionThatGivesItsLine) {
  try {
    fail("Error: Could not write NEW.DAT file.\n", "NEW.DAT: No space left on device");
  } catch (const run_failure& e) {
    EXPECT_STREQ(e.what(), "Error: Could not write NEW.DAT file.\n");
    EXPECT_EQ(e.reason, "NEW.DAT: No space left on device");
  }
}

// A file's reason names it as found on disk, then the system's error, or the plain cause
// where the system reported none.
TEST(Failure, AFileReasonNamesTheFileOnDiskAndTheCause) {
  const auto nowhere = platform::unavailable_file_system({});
  struct on_disk_names final : platform::forwarding_file_system {
    using forwarding_file_system::forwarding_file_system;
    std::string name_on_disk(const std::string& name) override { return "on/" + name; }
  } fs(*nowhere);
  const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
  EXPECT_EQ(reason_of(fs, "NEW.DAT", full), "on/NEW.DAT: " + full.message());
  EXPECT_EQ(reason_of(fs, "VKGAME.DAT", {}, "no number"), "on/VKGAME.DAT: no number");
  try {
    fail("Error: Could not write NEW.DAT file.\n", fs, "NEW.DAT", full);
  } catch (const run_failure& e) {
    EXPECT_EQ(e.reason, "on/NEW.DAT: " + full.message());
  }
}

}  // namespace
}  // namespace vk
