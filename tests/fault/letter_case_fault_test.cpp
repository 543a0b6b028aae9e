// VKMAINT in a game whose files are all in lower case, through the layer that finds them:
// every failing operation and every power cut, the directory's listings among them, leaves
// what the same faults leave in the game in upper case, under the lower-case names.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "fault/game_checks.hpp"
#include "game_files.hpp"
#include "platform/case_blind_file_system.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "records.hpp"
#include "support/case_name.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::fault {
namespace {

const auto lower = in_ascii_lower;
const auto upper = in_ascii_upper;

memory::directory_state in_lower_case(const memory::directory_state& state) {
  memory::directory_state out;
  for (const auto& [name, content] : state) out[lower(name)] = content;
  return out;
}

// The state under the names the upper-case game has; fails where a name is in upper case
// or two names are one.
testing::AssertionResult in_upper_case(const memory::directory_state& state,
                                       memory::directory_state* result) {
  result->clear();
  for (const auto& [name, content] : state) {
    if (name != lower(name)) return testing::AssertionFailure() << name << " is not lower case";
    if (!result->emplace(upper(name), content).second)
      return testing::AssertionFailure() << name << " twice";
  }
  return testing::AssertionSuccess();
}

struct lower_case_run {
  explicit lower_case_run(const game& g)
      : memory(in_lower_case(g.files)), fs(memory, game_file_names) {}
  int run() { return maint::run_maintenance(fs, out); }
  memory::memory_file_system memory;
  platform::case_blind_file_system fs;
  std::ostringstream out;
};

class LowerCaseMaintenanceUnderFaults : public testing::TestWithParam<game> {
 protected:
  const game& g = GetParam();
  const clean_run clean = run_clean(g.files);
};

TEST_P(LowerCaseMaintenanceUnderFaults, EveryFailureAndPowerCutLosesNothing) {
  lower_case_run fault_free(g);
  ASSERT_EQ(fault_free.run(), 0) << fault_free.out.str();
  memory::directory_state after;
  ASSERT_TRUE(in_upper_case(fault_free.memory.visible(), &after));
  EXPECT_EQ(after, clean.after);

  std::set<memory::operation_kind> failed;
  const long operations = fault_free.memory.operations();
  for (long k = 1; k <= operations; ++k) {
    lower_case_run failing(g);
    failing.memory.fail_operation(k);
    const int status = failing.run();
    ASSERT_TRUE(failing.memory.fault()) << "operation " << k << " never came";
    SCOPED_TRACE(to_string(*failing.memory.fault()));
    failed.insert(failing.memory.fault()->kind);
    memory::directory_state left;
    ASSERT_TRUE(in_upper_case(failing.memory.visible(), &left));
    EXPECT_TRUE(old_or_new(left, clean, g));
    EXPECT_TRUE(ended_soundly(status, failing.out.str(), left, clean, *failing.memory.fault()));
    EXPECT_TRUE(rerun_ends_soundly(left));

    lower_case_run cut(g);
    cut.memory.crash_after(k);
    (void)cut.run();
    for (const memory::directory_state& device : cut.memory.after_power_cut()) {
      memory::directory_state kept;
      ASSERT_TRUE(in_upper_case(device, &kept));
      EXPECT_TRUE(old_or_new(kept, clean, g));
      EXPECT_TRUE(rerun_ends_soundly(kept));
    }
  }
  EXPECT_TRUE(failed.count(memory::operation_kind::list)) << "no listing ever failed";
}

INSTANTIATE_TEST_SUITE_P(Games, LowerCaseMaintenanceUnderFaults,
                         testing::Values(representative_game(), trimmed_game(),
                                         everyone_dropped_game()),
                         test::case_name{});

}  // namespace
}  // namespace vk::fault
