#include <gtest/gtest.h>

#include "support/game_dir.hpp"

namespace vk::maint {
namespace {

// A game directory in which the rest of the run has nothing to drop or age.
void write_quiet_game(const test::scratch_directory& dir) {
  dir.write("VKGAME.DAT", "3 30 14\r\n");
  player pc = test::patterned<player>(1);
  pc.set(player_fields::last_on, std::int16_t{1});
  dir.write("PLAYER.DAT", test::file_of(std::vector{pc}));
}

struct rotation_case {
  const char* name;
  std::optional<test::bytes> today, yesterday;
  bool protect_yesterday;
  std::optional<test::bytes> today_after, yesterday_after;
};

TEST(LogRotation, TurnsTodaysLogIntoYesterdaysAndTheRunCompletes) {
  const std::vector<rotation_case> cases{
      {"both_logs", "today", "yesterday", false, std::nullopt, "today"},
      {"no_todays_log", std::nullopt, "yesterday", false, std::nullopt, std::nullopt},
      {"no_yesterdays_log", "today", std::nullopt, false, std::nullopt, "today"},
      {"no_logs", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"yesterdays_log_write_protected", "today", "yesterday", true, "today", "yesterday"},
  };
  for (const rotation_case& c : cases) {
    test::scratch_directory dir;
    write_quiet_game(dir);
    if (c.today) dir.write("VKLOG.DAT", *c.today);
    if (c.yesterday) dir.write("VKYLOG.DAT", *c.yesterday);
    if (c.protect_yesterday) dir.write_protect("VKYLOG.DAT");
    const test::program_result r = test::run_vkmaint(dir);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.output.find("LOG"), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(dir.read("VKLOG.DAT"), c.today_after) << c.name;
    EXPECT_EQ(dir.read("VKYLOG.DAT"), c.yesterday_after) << c.name;
  }
}

}  // namespace
}  // namespace vk::maint
