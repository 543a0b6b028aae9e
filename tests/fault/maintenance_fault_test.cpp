// VKMAINT under every single failure and every power cut that a run can meet.
#include <gtest/gtest.h>

#include <sstream>

#include "fault/game_checks.hpp"
#include "fault/memory_file_system.hpp"
#include "records.hpp"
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

INSTANTIATE_TEST_SUITE_P(Games, MaintenanceUnderFaults,
                         testing::Values(representative_game(), trimmed_game()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::fault
