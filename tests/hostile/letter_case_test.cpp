// The built programs in a game whose files reach the host in another letter case: all lower
// (an emulator that makes DOS names lower case), or mixed (unpacked by hand). A night there
// leaves what it leaves in the same game in upper case, under the names the files had, with
// the files it makes in the game's case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "hostile/hostile_game.hpp"
#include "records.hpp"

namespace vk::test {
namespace {

using spelling = std::map<std::string, std::string>;  // a name as the programs spell it: on disk

struct night {
  program_result maint, bull;
  listing after;
};

// The game of write_game, with yesterday's log when `yesterday`, its files renamed as
// `spelt` says.
void write_spelt_game(const scratch_directory& dir, bool yesterday, const spelling& spelt) {
  write_game(dir);
  if (yesterday) dir.write("VKYLOG.DAT", "yesterday's log\r\n");
  for (const auto& [name, on_disk] : spelt)
    std::filesystem::rename(dir.file(name), dir.file(on_disk));
}

std::vector<std::string> names_of(const listing& files) {
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  return names;
}

night run_night(const scratch_directory& dir) {
  night n;
  n.maint = run_vkmaint(dir);
  n.bull = run_vkbull(dir);
  n.after = dir.snapshot();
  return n;
}

struct spelling_case {
  const char* name;
  bool yesterday;
  spelling spelt;  // every file of the game before the night
  spelling made;   // every file the night makes
};

TEST(LetterCase, AGameInOtherCaseLeavesTheBytesOfTheGameInUpperCase) {
  const spelling_case cases[] = {
      {"lower",
       true,
       {{"VKGAME.DAT", "vkgame.dat"},
        {"PLAYER.DAT", "player.dat"},
        {"VKCHAL.DAT", "vkchal.dat"},
        {"VKWIN.DAT", "vkwin.dat"},
        {"VKBET.DAT", "vkbet.dat"},
        {"VKMSG.DAT", "vkmsg.dat"},
        {"VKLOG.DAT", "vklog.dat"},
        {"VKYLOG.DAT", "vkylog.dat"}},
       {{"VKBULL.ANS", "vkbull.ans"}, {"VKBULL.MSG", "vkbull.msg"}}},
      {"mixed",
       false,
       {{"VKGAME.DAT", "VkGame.dat"},
        {"PLAYER.DAT", "player.DAT"},
        {"VKCHAL.DAT", "VKCHAL.DAT"},
        {"VKWIN.DAT", "vkwin.dat"},
        {"VKBET.DAT", "VkBet.Dat"},
        {"VKMSG.DAT", "vkmsg.dat"},
        {"VKLOG.DAT", "vklog.dat"}},
       // Yesterday's log in the case of today's; a bulletin, in a game of mixed case, as spelt.
       {{"VKYLOG.DAT", "vkylog.dat"}, {"VKBULL.ANS", "VKBULL.ANS"}, {"VKBULL.MSG", "VKBULL.MSG"}}},
  };
  for (const spelling_case& c : cases) {
    scratch_directory upper, spelt;
    write_spelt_game(upper, c.yesterday, {});
    write_spelt_game(spelt, c.yesterday, c.spelt);
    const night expected = run_night(upper);
    const night got = run_night(spelt);
    ASSERT_EQ(expected.maint.status, 0) << expected.maint.output;
    ASSERT_EQ(expected.bull.status, 0) << expected.bull.output;
    EXPECT_EQ(got.maint.status, 0) << c.name;
    EXPECT_EQ(got.maint.output, expected.maint.output) << c.name;
    EXPECT_EQ(got.bull.status, 0) << c.name;
    EXPECT_EQ(got.bull.output, expected.bull.output) << c.name;

    listing want;
    for (const auto& [name, content] : expected.after) {
      const auto kept = c.spelt.find(name);
      const auto made = c.made.find(name);
      ASSERT_TRUE(kept != c.spelt.end() || made != c.made.end()) << c.name << ": " << name;
      want.emplace_back(kept != c.spelt.end() ? kept->second : made->second, content);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_of(got.after), names_of(want)) << c.name;
    EXPECT_TRUE(got.after == want) << c.name << ": the same names, other bytes";
    if (std::string(c.name) == "lower") {
      for (const auto& [name, content] : got.after)
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char ch) {
          return ch >= 'A' && ch <= 'Z';
        })) << name;
    }
  }
}

// Where a file has its exact name, another of that name in other case is no concern of the
// programs: it stays as it is.
TEST(LetterCase, TheExactNameWinsOverOneInOtherCase) {
  scratch_directory upper, both;
  write_spelt_game(upper, true, {});
  write_spelt_game(both, true, {});
  both.write("player.dat", "not the players");
  const night expected = run_night(upper);
  const night got = run_night(both);
  EXPECT_EQ(got.maint.output, expected.maint.output);
  EXPECT_EQ(got.bull.output, expected.bull.output);
  listing want = expected.after;
  want.emplace_back("player.dat", "not the players");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_of(got.after), names_of(want));
  EXPECT_TRUE(got.after == want) << "the same names, other bytes";
}

// Several files of one name in other case, and none of the exact name: the program cannot
// tell which the game means, and refuses the name as a file it cannot open.
TEST(LetterCase, SeveralInOtherCaseAndNoneExactAreRefusedChangingNothing) {
  struct ambiguous_case {
    const char* name;
    const char* file;
    const char* program;
    const char* output;
  } cases[] = {
      {"vkmaint_players", "PLAYER.DAT", VKMAINT_PATH, "Error: Could not open PLAYER.DAT file.\n"},
      {"vkmaint_settings", "VKGAME.DAT", VKMAINT_PATH, "ERROR:  Cannot open vkgame.dat file!\n"},
      {"vkmaint_challenges", "VKCHAL.DAT", VKMAINT_PATH,
       "Error: Could not open VKCHAL.DAT file.\n"},
      {"vkbull_players", "PLAYER.DAT", VKBULL_PATH, "Error: Unable to read PLAYER.DAT file!\n"},
  };
  for (const ambiguous_case& c : cases) {
    scratch_directory dir;
    write_game(dir);
    const std::string file = c.file;
    const std::string lower = in_ascii_lower(file);
    const std::string mixed = file.substr(0, 1) + in_ascii_lower(file.substr(1));
    std::filesystem::rename(dir.file(c.file), dir.file(lower));
    std::filesystem::copy_file(dir.file(lower), dir.file(mixed));
    const listing before = dir.snapshot();
    const program_result r = run_program(c.program, dir);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
    EXPECT_TRUE(dir.snapshot() == before) << c.name << ": a file changed";
  }
}

}  // namespace
}  // namespace vk::test
