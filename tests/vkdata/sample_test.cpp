/*
 * Checks the sample games that vkdata makes: that a seed settles their bytes, that they hold
 * enough variety to exercise the other tools, and that those tools accept them. The tests run the
 * built program in scratch directories and read the record files back, either as whole byte
 * strings or record by record. Some then pass the game on to check, to dump and load, or to a real
 * maintenance run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "run_vkdata.hpp"

namespace vk::test {
namespace {

// The third value of the sample's VKGAME.DAT. A player whose last_on is exactly -14 is due to be
// dropped in the next maintenance run, so the tests below count such players as leaving.
constexpr std::int16_t sample_max_days = 14;

TEST(Sample, TheSameSeedMakesTheSameGame) {
  scratch_directory a, b, c;
  ASSERT_EQ(run_vkdata(a, {"sample", a.file("game"), "--seed", "7"}).status, 0);
  ASSERT_EQ(run_vkdata(b, {"sample", b.file("game"), "--seed", "7"}).status, 0);
  ASSERT_EQ(run_vkdata(c, {"sample", c.file("game"), "--seed", "8"}).status, 0);
  const std::string files[] = {"VKGAME.DAT", "PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",
                               "VKBET.DAT",  "VKMSG.DAT",  "VKLOG.DAT",  "VKYLOG.DAT"};
  for (const std::string& name : files) {
    // Asked separately, because two missing files would compare as equal in the next line.
    EXPECT_TRUE(a.exists("game/" + name)) << name;
    EXPECT_EQ(a.read("game/" + name), b.read("game/" + name)) << name;
  }
  EXPECT_NE(a.read("game/PLAYER.DAT"), c.read("game/PLAYER.DAT"));
}

// The game a seed makes is the same on every machine and compiler: the files of seed 7 as
// the first builds made them, by their FNV-1a digests.
TEST(Sample, ASeedMakesTheSameGameOnEveryMachine) {
  // FNV-1a in 64 bits: exclusive-or with the byte first, then multiply, with the overflow wrapping
  // as unsigned arithmetic does. The cast keeps bytes from 0x80 up from being sign-extended, which
  // would make the digest depend on whether char is signed.
  const auto digest = [](const std::string& bytes) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h;
  };
  // The digests pin the output byte for byte, so a change to what the generator writes for seed 7
  // fails here, even where the new game is just as valid.
  const std::pair<std::string, std::uint64_t> expected[] = {
      {"VKGAME.DAT", 0xF73F56BCD961137Bull}, {"PLAYER.DAT", 0x1A727B4FC5054834ull},
      {"VKCHAL.DAT", 0xC2F911DF36E6D6D1ull}, {"VKWIN.DAT", 0xF849936F9C802931ull},
      {"VKBET.DAT", 0x1F300C42598BDE19ull},  {"VKMSG.DAT", 0xB495A3FD32F4F9ABull},
      {"VKLOG.DAT", 0x3E37FC0664775CCBull},  {"VKYLOG.DAT", 0x75B74F722A6FB2ABull}};
  scratch_directory dir;
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.file("game"), "--seed", "7"}).status, 0);
  // A missing file is digested as an empty one, which gives the start value and matches none of
  // these.
  for (const auto& [name, want] : expected)
    EXPECT_EQ(digest(dir.read("game/" + name).value_or("")), want) << name;
}

TEST(Sample, LooksLikeAGameInFullSwingAndPassesCheck) {
  scratch_directory dir;
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.path(), "--players", "30", "--seed", "3"}).status, 0);
  EXPECT_EQ(dir.read("VKGAME.DAT"), "3\r\n30\r\n14\r\n");
  const auto players = records_of<player>(dir.read("PLAYER.DAT").value());
  ASSERT_EQ(players.size(), 30u);

  // Sets, so that what counts is how many different values occur and not how many players have
  // them.
  std::set<std::int16_t> classes, levels;
  std::vector<std::string> leaving;
  int vials_ordered = 0, active = 0, away = 0;
  for (const player& pc : players) {
    classes.insert(pc.get(player_fields::class_));
    levels.insert(pc.get(player_fields::level));
    const std::int16_t last_on = pc.get(player_fields::last_on);
    // last_on sorts the players: 5 would be active, -3 away, -14 leaving. Zero falls into none of
    // the three groups.
    if (last_on == -sample_max_days) leaving.emplace_back(pc.text(player_fields::pc_name));
    active += last_on > 0;
    away += last_on < 0 && last_on > -sample_max_days;
    vials_ordered += pc.get(player_fields::make_vial) == 1;
  }
  // All three classes have to occur, and no other value.
  EXPECT_EQ(classes, (std::set<std::int16_t>{1, 2, 3}));
  EXPECT_GT(levels.size(), 5u);
  EXPECT_GT(active, 0);
  EXPECT_GT(away, 0);
  EXPECT_GT(vials_ordered, 0);
  ASSERT_FALSE(leaving.empty());

  const auto challenges = records_of<challenge>(dir.read("VKCHAL.DAT").value());
  // Needs at least one challenge whose `er` is among the leaving players, so that a night's run on
  // this game meets a challenger who is no longer there.
  EXPECT_TRUE(std::any_of(challenges.begin(), challenges.end(), [&](const challenge& tc) {
    return std::count(leaving.begin(), leaving.end(), tc.text(challenge_fields::er)) > 0;
  })) << "a challenge names a player about to be dropped";
  std::set<std::int16_t> ages;
  for (const auto& m : records_of<message>(dir.read("VKMSG.DAT").value()))
    ages.insert(m.get(message_fields::age));
  EXPECT_GT(ages.size(), 3u);
  EXPECT_FALSE(records_of<winner>(dir.read("VKWIN.DAT").value()).empty());
  EXPECT_FALSE(records_of<bets>(dir.read("VKBET.DAT").value()).empty());
  EXPECT_FALSE(dir.read("VKLOG.DAT").value().empty());
  EXPECT_FALSE(dir.read("VKYLOG.DAT").value().empty());

  // Variety must not come at the price of validity: the checking command has to accept the same
  // game.
  const tool_result check = run_vkdata(dir, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST(Sample, EveryRecordFileComesBackThroughDumpAndLoad) {
  // `copy` starts empty, so a file found there can only come from load.
  scratch_directory dir, copy;
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.path(), "--players", "40", "--seed", "11"}).status, 0);
  for (const char* name : {"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT", "VKBET.DAT", "VKMSG.DAT"}) {
    const tool_result dump = run_vkdata(dir, {"dump", name});
    ASSERT_EQ(dump.status, 0) << name << ": " << dump.err;
    // The dump goes in unchanged as load's standard input, and the result has to equal the
    // original byte for byte.
    ASSERT_EQ(run_vkdata(copy, {"load", name}, dump.out).status, 0) << name;
    EXPECT_EQ(copy.read(name), dir.read(name)) << name;
  }
}

TEST(Sample, ANightsMaintenanceDropsTheLeavingPlayersAndLeavesAGoodGame) {
  scratch_directory dir;
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.path()}).status, 0);
  const auto before = records_of<player>(dir.read("PLAYER.DAT").value());
  // Counted before the run, because afterwards the dropped players can no longer be found in the
  // file.
  const auto leaving = std::count_if(before.begin(), before.end(), [](const player& pc) {
    return pc.get(player_fields::last_on) == -sample_max_days;
  });
  // Without a leaving player the comparison of sizes below would hold for a run that drops nobody.
  ASSERT_GT(leaving, 0);

  const program_result run = run_vkmaint(dir);
  EXPECT_EQ(run.status, 0) << run.output;
  // The exact difference also shows that nobody away for a shorter time was dropped.
  EXPECT_EQ(records_of<player>(dir.read("PLAYER.DAT").value()).size(),
            before.size() - std::size_t(leaving));
  const tool_result check = run_vkdata(dir, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST(Sample, NeverWritesOverAGame) {
  scratch_directory dir;
  dir.write("PLAYER.DAT", "a real game");
  const tool_result sample = run_vkdata(dir, {"sample", dir.path()});
  EXPECT_EQ(sample.status, 2);
  EXPECT_EQ(sample.err, "vkdata: " + dir.path() +
                            " is not empty: a sample game goes only into a new or an empty "
                            "directory\n");
  // Compares the whole directory, so an extra file would show as well as a changed one.
  EXPECT_EQ(dir.snapshot(),
            (std::vector<std::pair<std::string, bytes>>{{"PLAYER.DAT", "a real game"}}));
  // A player count of 0 is refused even where the target directory would be new.
  EXPECT_EQ(run_vkdata(dir, {"sample", dir.file("new"), "--players", "0"}).status, 2);
}

}  // namespace
}  // namespace vk::test
