// VKBULL under every single failure a run can meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fault/throwing_file_system.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "records.hpp"
#include "support/failing_file_system.hpp"
#include "support/game_dir.hpp"
#include "support/players.hpp"
#include "vkbull/vkbull.hpp"
#include "vkmaint/checks/run_rules.hpp"

namespace vk::fault {
namespace {

player ranked_player(const std::string& name, std::int16_t class_, std::int16_t level,
                     std::uint32_t experience, unsigned seed) {
  return test::player_builder(name, seed)
      .with(player_fields::class_, class_)
      .with(player_fields::level, level)
      .with(player_fields::experience, experience);
}

memory::directory_state bulletin_game() {
  const std::vector<player> players{
      ranked_player("Alaric", 1, 7, 950, 1), ranked_player("Brunhild", 3, 9, 12, 2),
      ranked_player("Cedric", 2, 7, 4000, 3), ranked_player("Dagmar", 1, 1, 0, 4)};
  return {{"PLAYER.DAT", test::file_of(players) + std::string(100, 'p')},
          {"VKBULL.ANS", "yesterday's ranking\r\n"},
          {"VKBULL.MSG", "yesterday's ranking\r\n"}};
}

struct bulletin_run {
  int status;
  std::string output;
  memory::directory_state after;
  std::string reason;
};

bulletin_run run_bulletin(memory::memory_file_system& fs) {
  std::ostringstream out, err;
  const int status = bull::run_bulletin(fs, out, err);
  return {status, out.str(), fs.visible(), err.str()};
}

TEST(BulletinUnderFaults, EveryFailingOperationLeavesThePlayerFileAndTheRerunWritesBoth) {
  const memory::directory_state before = bulletin_game();
  memory::memory_file_system clean_fs(before);
  const bulletin_run clean = run_bulletin(clean_fs);
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean.output, "");
  ASSERT_NE(clean.after.at("VKBULL.ANS"), before.at("VKBULL.ANS"));
  ASSERT_NE(clean.after.at("VKBULL.MSG"), before.at("VKBULL.MSG"));

  for (long k = 1; k <= clean_fs.operations(); ++k) {
    memory::memory_file_system fs(before);
    fs.fail_operation(k);
    const bulletin_run r = run_bulletin(fs);
    ASSERT_TRUE(fs.fault()) << "operation " << k << " never came";
    SCOPED_TRACE(to_string(*fs.fault()));

    EXPECT_EQ(r.after.at("PLAYER.DAT"), before.at("PLAYER.DAT"));
    // A caller sees the last good bulletin or the new one, never one cut short, and no
    // scratch file stays.
    for (const char* name : {"VKBULL.ANS", "VKBULL.MSG"}) {
      EXPECT_TRUE(r.after.at(name) == before.at(name) || r.after.at(name) == clean.after.at(name))
          << name;
    }
    EXPECT_EQ(r.after.count("VKBULL.TMP"), 0u);
    EXPECT_EQ(reason_violation("VKBULL", r.status, r.reason, *fs.fault()), "");
    if (r.status == 0) {
      // Only a failure that costs nothing may pass: both bulletins are complete.
      EXPECT_EQ(r.output, "");
      EXPECT_EQ(r.after, clean.after);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
      EXPECT_EQ(r.output.back(), '\n') << r.output;
    }

    memory::memory_file_system again(r.after);
    const bulletin_run rerun = run_bulletin(again);
    EXPECT_EQ(rerun.status, 0) << rerun.output;
    EXPECT_EQ(rerun.after, clean.after);
  }
}

// A directory whose entries cannot be synced: the run stops before it writes a bulletin.
TEST(BulletinUnderFaults, EveryDirectorySyncFailingStopsTheRunBeforeAnyChange) {
  const memory::directory_state before = bulletin_game();
  memory::memory_file_system memory(before);
  test::unsyncable_file_system fs(memory);
  std::ostringstream out, err;
  EXPECT_EQ(bull::run_bulletin(fs, out, err), 1);
  EXPECT_EQ(out.str(), "Error: Could not sync the game directory.\n");
  EXPECT_EQ(err.str(), "VKBULL: the game directory: " +
                           std::make_error_code(std::errc::io_error).message() + "\n");
  EXPECT_TRUE(memory.visible() == before) << "the run changed files";
}

// An allocation that fails anywhere in the run ends it with one line and status 1; the
// player file stays, and the next run writes both bulletins.
TEST(BulletinUnderFaults, OutOfMemoryAnywhereEndsTheRunWithOneLine) {
  const memory::directory_state before = bulletin_game();
  memory::memory_file_system clean_fs(before);
  throwing_file_system counting(clean_fs, 0);
  std::ostringstream silent;
  ASSERT_EQ(bull::run_bulletin(counting, silent), 0);
  ASSERT_GT(counting.operations(), 4);

  for (long k = 1; k <= counting.operations(); ++k) {
    SCOPED_TRACE("operation " + std::to_string(k));
    memory::memory_file_system memory(before);
    throwing_file_system fs(memory, k);
    std::ostringstream out, err;
    EXPECT_EQ(bull::run_bulletin(fs, out, err), 1);
    ASSERT_TRUE(fs.thrown());
    EXPECT_EQ(out.str(), "Error: VKBULL stopped: out of memory.\n");
    EXPECT_EQ(err.str(), "VKBULL: out of memory\n");
    EXPECT_EQ(memory.visible().at("PLAYER.DAT"), before.at("PLAYER.DAT"));

    memory::memory_file_system again(memory.visible());
    const bulletin_run rerun = run_bulletin(again);
    EXPECT_EQ(rerun.status, 0) << rerun.output;
    EXPECT_EQ(rerun.after, clean_fs.visible());
  }
}

}  // namespace
}  // namespace vk::fault
