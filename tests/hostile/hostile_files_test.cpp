// The built programs in a directory where someone planted FIFOs, devices and links, or took
// the permissions away: each run stops with its one line, or goes on around the plant, and
// nothing outside the directory changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hostile/hostile_game.hpp"
#include "support/case_name.hpp"
#include "support/reason.hpp"

namespace vk::test {
namespace {

namespace fs = std::filesystem;

enum class plant { fifo, link_to_zero };

struct special_case {
  const char* name;
  const char* program;
  const char* file;
  plant what;
  std::vector<std::string> arguments;
  int status;
  const char* out;
  const char* err = "";  // vkdata's
  // VKMAINT's and VKBULL's reason names the file with this cause; any cause where empty
  const char* cause = "";
};

void PrintTo(const special_case& c, std::ostream* os) {
  *os << c.name;
}

class SpecialFile : public testing::TestWithParam<special_case> {};

TEST_P(SpecialFile, IsRefusedWithItsOpenMessageAndNothingChanges) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: FIFOs and symbolic links to devices";
#else
  const special_case& c = GetParam();
  scratch_directory dir;
  write_game(dir);
  ASSERT_EQ(::unlink(dir.file(c.file).c_str()), 0);
  if (c.what == plant::fifo) {
    ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0666), 0);
  } else {
    ASSERT_EQ(::symlink("/dev/zero", dir.file(c.file).c_str()), 0);
  }
  const auto before = dir.snapshot();

  const run_outcome r = run_in(c.program, dir, c.arguments);
  ASSERT_FALSE(r.timed_out) << "the run waits on " << c.file;
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  if (c.program == std::string(VKDATA_PATH)) {
    EXPECT_EQ(r.err, c.err);
  } else {
    EXPECT_TRUE(is_reason(r.err, fs::path(c.program).filename().string(), c.file, c.cause));
  }
  EXPECT_EQ(changed_names(before, dir.snapshot()), std::vector<std::string>{});
  const struct stat st = entry_of(dir, c.file);
  EXPECT_TRUE(c.what == plant::fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFile,
    testing::Values(special_case{"vkmaint_fifo_settings",
                                 VKMAINT_PATH,
                                 "VKGAME.DAT",
                                 plant::fifo,
                                 {},
                                 1,
                                 "ERROR:  Cannot open vkgame.dat file!\n"},
                    special_case{"vkmaint_fifo_winnings",
                                 VKMAINT_PATH,
                                 "VKWIN.DAT",
                                 plant::fifo,
                                 {},
                                 1,
                                 "Error: Could not open VKWIN.DAT file.\n",
                                 "",
                                 "not a regular file"},
                    special_case{"vkmaint_fifo_bets",
                                 VKMAINT_PATH,
                                 "VKBET.DAT",
                                 plant::fifo,
                                 {},
                                 1,
                                 "Error: Could not open VKBET.DAT file.\n",
                                 "",
                                 "not a regular file"},
                    special_case{"vkmaint_fifo_messages",
                                 VKMAINT_PATH,
                                 "VKMSG.DAT",
                                 plant::fifo,
                                 {},
                                 1,
                                 "Error: Could not open VKMSG.DAT file.\n",
                                 "",
                                 "not a regular file"},
                    special_case{"vkmaint_zero_players",
                                 VKMAINT_PATH,
                                 "PLAYER.DAT",
                                 plant::link_to_zero,
                                 {},
                                 1,
                                 "Error: Could not open PLAYER.DAT file.\n",
                                 "",
                                 "a symbolic link"},
                    special_case{"vkbull_fifo_players",
                                 VKBULL_PATH,
                                 "PLAYER.DAT",
                                 plant::fifo,
                                 {},
                                 1,
                                 "Error: Unable to read PLAYER.DAT file!\n"},
                    special_case{"vkbull_zero_players",
                                 VKBULL_PATH,
                                 "PLAYER.DAT",
                                 plant::link_to_zero,
                                 {},
                                 1,
                                 "Error: Unable to read PLAYER.DAT file!\n"},
                    special_case{"vkdata_dump_fifo_players",
                                 VKDATA_PATH,
                                 "PLAYER.DAT",
                                 plant::fifo,
                                 {"dump", "PLAYER.DAT"},
                                 2,
                                 "",
                                 "vkdata: cannot open PLAYER.DAT: not a regular file\n"}),
    case_name{});

// ---------------------------------------------------------------------------------------
// Links planted under the names the programs write.

enum class link_kind { symbolic, dangling, hard };

struct planted_case {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* planted;  // the name in the game directory
  link_kind kind;
  int status;
  const char* out;
};

void PrintTo(const planted_case& c, std::ostream* os) {
  *os << c.name;
}

class PlantedLink : public testing::TestWithParam<planted_case> {};

TEST_P(PlantedLink, ChangesNothingOutsideTheDirectoryAndMakesNoDataFileALink) {
  const planted_case& c = GetParam();
#ifdef _WIN32
  if (c.kind != link_kind::hard) GTEST_SKIP() << "POSIX only: symbolic links Wine cannot make";
#endif
  scratch_directory dir, outside, reference;
  write_game(dir);
  write_game(reference);
  const bytes precious = "the sysop's own file\r\n";
  outside.write("precious", precious);
  const std::string target =
      c.kind == link_kind::dangling ? outside.file("nothing yet") : outside.file("precious");
#ifdef _WIN32
  std::error_code ignored;
  fs::remove(dir.file(c.planted), ignored);
  fs::create_hard_link(target, dir.file(c.planted));
#else
  (void)::unlink(dir.file(c.planted).c_str());
  if (c.kind == link_kind::hard) {
    ASSERT_EQ(::link(target.c_str(), dir.file(c.planted).c_str()), 0);
  } else {
    ASSERT_EQ(::symlink(target.c_str(), dir.file(c.planted).c_str()), 0);
  }
#endif

  const run_outcome r = run_in(c.program, dir, c.arguments);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  if (c.program != std::string(VKDATA_PATH)) {
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(is_reason(r.err, fs::path(c.program).filename().string(), c.planted));
    }
  }
  EXPECT_EQ(outside.snapshot(), (listing{{"precious", precious}}));
  for (const std::string& name : game_data_files)
    EXPECT_TRUE(name == c.planted || plain_file(dir, name)) << name << " became a link";

  if (c.status == 0) {
    // The run went on as in a directory without the plant, which is gone.
    const run_outcome clean = run_in(c.program, reference, c.arguments);
    ASSERT_EQ(clean.status, 0);
    EXPECT_EQ(changed_names(reference.snapshot(), dir.snapshot()), std::vector<std::string>{});
  } else {
    // What was planted stays as it was.
#ifdef _WIN32
    EXPECT_EQ(fs::hard_link_count(dir.file(c.planted)), 2u);
#else
    const struct stat st = entry_of(dir, c.planted);
    EXPECT_TRUE(c.kind == link_kind::hard ? st.st_nlink == 2 : S_ISLNK(st.st_mode));
#endif
  }
}

// What vkdata says it changed: the player file's one record comes back.
const char* const set_player_said = "PLAYER.DAT: record 1: last_on 1 -> 0\n";
const std::vector<std::string> set_player = {"set", "PLAYER.DAT", "1", "last_on=0"};

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    testing::Values(
        planted_case{"new_dat_symbolic", VKMAINT_PATH, {}, "NEW.DAT", link_kind::symbolic, 0, ""},
        planted_case{"new_dat_dangling", VKMAINT_PATH, {}, "NEW.DAT", link_kind::dangling, 0, ""},
        planted_case{"new_dat_hard", VKMAINT_PATH, {}, "NEW.DAT", link_kind::hard, 0, ""},
        planted_case{"temp_dat_symbolic", VKMAINT_PATH, {}, "TEMP.DAT", link_kind::symbolic, 0, ""},
        planted_case{"temp_dat_dangling", VKMAINT_PATH, {}, "TEMP.DAT", link_kind::dangling, 0, ""},
        planted_case{"temp_dat_hard", VKMAINT_PATH, {}, "TEMP.DAT", link_kind::hard, 0, ""},
        planted_case{"vkdata_scratch_symbolic", VKDATA_PATH, set_player, "PLAYER.DAT.vkdata-new",
                     link_kind::symbolic, 0, set_player_said},
        planted_case{"vkdata_scratch_dangling", VKDATA_PATH, set_player, "PLAYER.DAT.vkdata-new",
                     link_kind::dangling, 0, set_player_said},
        planted_case{"vkdata_scratch_hard", VKDATA_PATH, set_player, "PLAYER.DAT.vkdata-new",
                     link_kind::hard, 0, set_player_said},
        planted_case{
            "bulletin_scratch_symbolic", VKBULL_PATH, {}, "VKBULL.TMP", link_kind::symbolic, 0, ""},
        planted_case{"ansi_bulletin_symbolic",
                     VKBULL_PATH,
                     {},
                     "VKBULL.ANS",
                     link_kind::symbolic,
                     1,
                     "Error: Unable to open VKBULL.ANS file!\n"},
        planted_case{"ansi_bulletin_dangling",
                     VKBULL_PATH,
                     {},
                     "VKBULL.ANS",
                     link_kind::dangling,
                     1,
                     "Error: Unable to open VKBULL.ANS file!\n"},
        planted_case{"plain_bulletin_symbolic",
                     VKBULL_PATH,
                     {},
                     "VKBULL.MSG",
                     link_kind::symbolic,
                     1,
                     "Error: Unable to open VKBULL.MSG file!\n"},
        planted_case{"vkmaint_challenges_symbolic",
                     VKMAINT_PATH,
                     {},
                     "VKCHAL.DAT",
                     link_kind::symbolic,
                     1,
                     "Error: Could not open VKCHAL.DAT file.\n"}),
    case_name{});

// ---------------------------------------------------------------------------------------
// A run as a user who may not do what the run needs. As root, the program runs as nobody.

class AsNobody : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = why_not_as_nobody(); !why.empty()) GTEST_SKIP() << why;
#ifndef _WIN32
    switch_user = ::geteuid() == 0;
#endif
  }
  // Gives the directory and its files to nobody, as root; as anyone else they are theirs.
  void give_away(const scratch_directory& dir) const {
#ifdef _WIN32
    (void)dir;
#else
    if (!switch_user) return;
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::directory_iterator(dir.path()))
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
#endif
  }
  run_outcome run(const char* program, const scratch_directory& dir) const {
    return run_in(program, dir, {}, switch_user);
  }
  bool switch_user = false;
};

TEST_F(AsNobody, DirectoryThatCannotBeOpenedStopsBothProgramsAtOnce) {
  for (const char* program : {VKMAINT_PATH, VKBULL_PATH}) {
    SCOPED_TRACE(program);
    scratch_directory dir;
    write_game(dir);
    give_away(dir);
    const auto before = dir.snapshot();
    ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
    const run_outcome r = run(program, dir);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error: Could not open the game directory.\n");
    EXPECT_TRUE(is_reason(r.err, fs::path(program).filename().string(), "the game directory"));
    EXPECT_EQ(changed_names(before, dir.snapshot()), std::vector<std::string>{});
  }
}

struct unreadable_case {
  const char* name;
  const char* program;
  const char* file;
  const char* out;
};

void PrintTo(const unreadable_case& c, std::ostream* os) {
  *os << c.name;
}

class Unreadable : public AsNobody, public testing::WithParamInterface<unreadable_case> {};

TEST_P(Unreadable, FileStopsTheRunWithItsOpenMessage) {
  const unreadable_case& c = GetParam();
  scratch_directory dir;
  write_game(dir);
  give_away(dir);
  ASSERT_EQ(::chmod(dir.file(c.file).c_str(), 0), 0);
  const auto before = dir.snapshot();
  const run_outcome r = run(c.program, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, c.out);
  EXPECT_TRUE(is_reason(r.err, fs::path(c.program).filename().string(), c.file));
  // A scratch file left behind is no change to the game: the next run clears it.
  EXPECT_EQ(changed_names(before, dir.snapshot(), false), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unreadable,
    testing::Values(unreadable_case{"vkmaint_players", VKMAINT_PATH, "PLAYER.DAT",
                                    "Error: Could not open PLAYER.DAT file.\n"},
                    unreadable_case{"vkmaint_challenges", VKMAINT_PATH, "VKCHAL.DAT",
                                    "Error: Could not open VKCHAL.DAT file.\n"},
                    unreadable_case{"vkmaint_winnings", VKMAINT_PATH, "VKWIN.DAT",
                                    "Error: Could not open VKWIN.DAT file.\n"},
                    unreadable_case{"vkmaint_bets", VKMAINT_PATH, "VKBET.DAT",
                                    "Error: Could not open VKBET.DAT file.\n"},
                    unreadable_case{"vkmaint_messages", VKMAINT_PATH, "VKMSG.DAT",
                                    "Error: Could not open VKMSG.DAT file.\n"},
                    unreadable_case{"vkbull_players", VKBULL_PATH, "PLAYER.DAT",
                                    "Error: Unable to read PLAYER.DAT file!\n"}),
    case_name{});

}  // namespace
}  // namespace vk::test
