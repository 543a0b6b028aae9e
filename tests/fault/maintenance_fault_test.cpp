// VKMAINT under every single failure and every power cut that a run can meet.
#include <gtest/gtest.h>

#include <sstream>

#include "fault/game_checks.hpp"
#include "fault/memory_file_system.hpp"
#include "records.hpp"
#include "support/game_dir.hpp"
#include "vkmaint/game_fixture.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::fault {
namespace {

class MaintenanceUnderFaults : public testing::TestWithParam<game> {
 protected:
  const game& g = GetParam();
  const clean_run clean = run_clean(g.files);

  void SetUp() override {
    // The loops prove something only while the run does all of its work.
    for (const std::string& name : data_files) {
      const auto size = g.size_after.find(name);
      if (size == g.size_after.end()) {
        ASSERT_EQ(clean.after.count(name), 0u) << name;
      } else {
        ASSERT_EQ(clean.after.count(name), 1u) << name;
        ASSERT_EQ(clean.after.at(name).size(), size->second) << name;
      }
    }
    ASSERT_EQ(clean.after.count("VKLOG.DAT"), 0u);
    ASSERT_EQ(clean.after.at("VKYLOG.DAT"), g.files.at("VKLOG.DAT"));
  }
};

TEST_P(MaintenanceUnderFaults, EveryFailingOperationEndsTheRunWithNothingLost) {
  for (long k = 1; k <= clean.operations; ++k) {
    memory_file_system fs(g.files);
    fs.fail_operation(k);
    std::ostringstream out;
    const int status = maint::run_maintenance(fs, out);
    ASSERT_TRUE(fs.fault()) << "operation " << k << " never came";
    SCOPED_TRACE(to_string(*fs.fault()));

    const directory_state left = fs.visible();
    EXPECT_TRUE(old_or_new(left, clean, g));
    EXPECT_TRUE(ended_soundly(status, out.str(), left, clean, *fs.fault()));
    EXPECT_TRUE(rerun_completes(left));
  }
}

TEST_P(MaintenanceUnderFaults, PowerCutAfterEveryOperationLosesNothing) {
  for (long k = 1; k <= clean.operations; ++k) {
    memory_file_system fs(g.files);
    fs.crash_after(k);
    std::ostringstream out;
    (void)maint::run_maintenance(fs, out);
    ASSERT_TRUE(fs.fault()) << "operation " << k << " never came";
    SCOPED_TRACE(to_string(*fs.fault()));
    for (const directory_state& device : fs.after_power_cut()) {
      EXPECT_TRUE(old_or_new(device, clean, g));
      EXPECT_TRUE(rerun_completes(device));
    }
  }
}

// The sysop's version of a challenge file that cannot be opened for update: the players stay
// until their challenges can be withdrawn, or the challenges would outlive them.
TEST(WriteProtectedChallenges, KeepThePlayersTheyName) {
  test::scratch_directory dir;
  dir.write("VKGAME.DAT", "3 30 2\r\n");
  const player gone = test::make_player("Gone", -5, 1), here = test::make_player("Here", 1, 2);
  const challenge tc = test::make_challenge("gone", "Someone", 0, 3);
  const test::bytes players = test::file_of(std::vector{gone, here});
  const test::bytes challenges = test::file_of(std::vector{tc});
  dir.write("PLAYER.DAT", players);
  dir.write("VKCHAL.DAT", challenges);
  dir.write_protect("VKCHAL.DAT");
  dir.write("VKLOG.DAT", "today");

  const test::program_result r = test::run_vkmaint(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Error: Could not open VKCHAL.DAT file.\n");
  EXPECT_TRUE(dir.read("PLAYER.DAT") == players) << "a player left with challenges named";
  EXPECT_TRUE(dir.read("VKCHAL.DAT") == challenges);
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
}

INSTANTIATE_TEST_SUITE_P(Games, MaintenanceUnderFaults,
                         testing::Values(representative_game(), trimmed_game()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace vk::fault
