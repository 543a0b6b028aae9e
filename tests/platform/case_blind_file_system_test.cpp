// The layer that finds a file in any letter case, over the file system in memory: which entry
// each name reaches, the name a new file gets, and what a rename may never do.
#include "platform/case_blind_file_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "game_files.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "records.hpp"
#include "support/file_bytes.hpp"

namespace vk::platform {
namespace {

using memory::directory_state;
using memory::memory_file_system;
using memory::operation_kind;

using test::as_bytes;
using test::content_of;

long count_of(const memory_file_system& fs, operation_kind kind) {
  return long(std::count_if(fs.log().begin(), fs.log().end(),
                            [&](const memory::operation& op) { return op.kind == kind; }));
}

struct layered {
  explicit layered(const directory_state& files) : memory(files), fs(memory, game_file_names) {}
  memory_file_system memory;
  case_blind_file_system fs;
};

TEST(CaseBlindFileSystem, TheExactNameWinsAndCostsOneStatusCall) {
  layered d({{"PLAYER.DAT", "upper"}, {"player.dat", "lower"}, {"Player.Dat", "mixed"}});
  std::unique_ptr<file> f;
  ASSERT_FALSE(d.fs.open("PLAYER.DAT", open_mode::update, &f));
  ASSERT_FALSE(f->write(as_bytes("UPPER")));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(
      d.memory.visible(),
      (directory_state{{"PLAYER.DAT", "UPPER"}, {"Player.Dat", "mixed"}, {"player.dat", "lower"}}));
  EXPECT_EQ(count_of(d.memory, operation_kind::status), 1);
  EXPECT_EQ(count_of(d.memory, operation_kind::list), 0);
  EXPECT_EQ(d.fs.name_on_disk("PLAYER.DAT"), "PLAYER.DAT");
}

TEST(CaseBlindFileSystem, TheOneEntryInOtherCaseIsTheFile) {
  layered d({{"player.dat", "players"}, {"VkChal.Dat", "challenges"}, {"vkgame.datx", "other"}});
  EXPECT_EQ(content_of(d.fs, "PLAYER.DAT"), "players");
  EXPECT_EQ(content_of(d.fs, "VKCHAL.DAT"), "challenges");
  EXPECT_EQ(d.fs.name_on_disk("VKCHAL.DAT"), "VkChal.Dat");
  file_status st;
  EXPECT_FALSE(d.fs.status("PLAYER.DAT", &st));
  EXPECT_EQ(st.size, 7u);
  // Only the ASCII letters differ in case: no other byte, and no other length, matches.
  EXPECT_EQ(d.fs.status("VKGAME.DAT", &st), std::errc::no_such_file_or_directory);
  std::unique_ptr<file> f;
  EXPECT_EQ(d.fs.open("VKGAME.DAT", open_mode::read, &f), std::errc::no_such_file_or_directory);
  ASSERT_FALSE(d.fs.remove("VKCHAL.DAT"));
  EXPECT_EQ(d.memory.visible(),
            (directory_state{{"player.dat", "players"}, {"vkgame.datx", "other"}}));
}

TEST(CaseBlindFileSystem, SeveralInOtherCaseAndNoneExactAreRefusedAndLeftAlone) {
  const directory_state files{{"Player.dat", "one"}, {"player.dat", "two"}, {"NEW.DAT", "new"}};
  layered d(files);
  std::unique_ptr<file> f;
  file_status st;
  const std::error_code several = std::error_code(refusal::several_in_other_case);
  EXPECT_EQ(several.message(), "several files of that name in other letter case");
  for (const open_mode mode : {open_mode::read, open_mode::update, open_mode::write}) {
    EXPECT_EQ(d.fs.open("PLAYER.DAT", mode, &f), several);
    EXPECT_FALSE(f);
  }
  EXPECT_EQ(d.fs.status("PLAYER.DAT", &st), several);
  EXPECT_EQ(d.fs.remove("PLAYER.DAT"), several);
  EXPECT_EQ(d.fs.rename_replace("NEW.DAT", "PLAYER.DAT"), several);
  EXPECT_EQ(d.fs.rename_noreplace("NEW.DAT", "PLAYER.DAT"), several);
  EXPECT_EQ(d.fs.rename_noreplace("PLAYER.DAT", "OTHER.DAT"), several);
  EXPECT_EQ(d.fs.name_on_disk("PLAYER.DAT"), "PLAYER.DAT");
  EXPECT_EQ(d.memory.visible(), files);
}

// A file the directory has in no case is made in the game's case there.
TEST(CaseBlindFileSystem, ANewFileTakesTheCaseOfTheGamesFiles) {
  struct made_case {
    const char* name;
    directory_state before;
    const char* asked;
    const char* made;
  } cases[] = {
      {"all_lower", {{"vkgame.dat", ""}, {"player.dat", ""}}, "NEW.DAT", "new.dat"},
      {"all_upper", {{"VKGAME.DAT", ""}, {"PLAYER.DAT", ""}}, "NEW.DAT", "NEW.DAT"},
      {"mixed", {{"vkgame.dat", ""}, {"Player.dat", ""}}, "TEMP.DAT", "TEMP.DAT"},
      {"one_upper_among_lower",
       {{"vkgame.dat", ""}, {"VKLOG.DAT", ""}},
       "VKBULL.TMP",
       "VKBULL.TMP"},
      {"other_files_tell_nothing", {{"vkgame.dat", ""}, {"README.TXT", ""}}, "NEW.DAT", "new.dat"},
      {"no_game_files", {{"door.cfg", ""}}, "VKBULL.TMP", "VKBULL.TMP"},
      {"empty", {}, "NEW.DAT", "NEW.DAT"},
      {"lower_tool_scratch",
       {{"player.dat", ""}},
       "PLAYER.DAT.vkdata-new",
       "player.dat.vkdata-new"},
      {"upper_tool_scratch",
       {{"PLAYER.DAT", ""}},
       "PLAYER.DAT.vkdata-new",
       "PLAYER.DAT.vkdata-new"},
      // A scratch file left in other case is the scratch file: it is made anew, not twice.
      {"left_in_other_case", {{"VKGAME.DAT", ""}, {"new.dat", "old"}}, "NEW.DAT", "new.dat"},
  };
  for (const made_case& c : cases) {
    layered d(c.before);
    EXPECT_EQ(d.fs.name_on_disk(c.asked), c.made) << c.name;
    std::unique_ptr<file> f;
    ASSERT_FALSE(d.fs.open(c.asked, open_mode::write, &f)) << c.name;
    ASSERT_FALSE(f->write(as_bytes("made")));
    ASSERT_FALSE(f->close());
    directory_state expected = c.before;
    expected[c.made] = "made";
    EXPECT_EQ(d.memory.visible(), expected) << c.name;
  }
}

// A rename to a name found nowhere keeps the case of the file renamed; to a name found in
// other case, it reaches that file.
TEST(CaseBlindFileSystem, RenamesKeepTheCaseOfTheFileRenamed) {
  struct rename_case {
    const char* name;
    bool replace;
    directory_state before;
    const char *from, *to;
    directory_state after;
  } cases[] = {
      {"lower_log",
       false,
       {{"vkgame.dat", ""}, {"vklog.dat", "today"}},
       "VKLOG.DAT",
       "VKYLOG.DAT",
       {{"vkgame.dat", ""}, {"vkylog.dat", "today"}}},
      {"upper_log_in_lower_game",
       false,
       {{"vkgame.dat", ""}, {"VKLOG.DAT", "today"}},
       "VKLOG.DAT",
       "VKYLOG.DAT",
       {{"vkgame.dat", ""}, {"VKYLOG.DAT", "today"}}},
      {"lower_log_in_upper_game",
       false,
       {{"VKGAME.DAT", ""}, {"vklog.dat", "today"}},
       "VKLOG.DAT",
       "VKYLOG.DAT",
       {{"VKGAME.DAT", ""}, {"vkylog.dat", "today"}}},
      // Not a file of the game's: it keeps its own case all the same.
      {"upper_file_in_lower_game",
       false,
       {{"vkgame.dat", ""}, {"OLD.TXT", "old"}},
       "OLD.TXT",
       "new.txt",
       {{"NEW.TXT", "old"}, {"vkgame.dat", ""}}},
      // A log in neither case makes the game's files mixed: the new name is as spelt.
      {"mixed_log",
       false,
       {{"vkgame.dat", ""}, {"VkLog.Dat", "today"}},
       "VKLOG.DAT",
       "VKYLOG.DAT",
       {{"VKYLOG.DAT", "today"}, {"vkgame.dat", ""}}},
      {"scratch_over_lower_players",
       true,
       {{"new.dat", "new"}, {"player.dat", "old"}},
       "NEW.DAT",
       "PLAYER.DAT",
       {{"player.dat", "new"}}},
      {"upper_scratch_over_mixed_players",
       true,
       {{"NEW.DAT", "new"}, {"Player.Dat", "old"}},
       "NEW.DAT",
       "PLAYER.DAT",
       {{"Player.Dat", "new"}}},
      {"lower_bulletin_made",
       true,
       {{"player.dat", "p"}, {"vkbull.tmp", "b"}},
       "VKBULL.TMP",
       "VKBULL.ANS",
       {{"player.dat", "p"}, {"vkbull.ans", "b"}}},
  };
  for (const rename_case& c : cases) {
    layered d(c.before);
    const std::error_code e =
        c.replace ? d.fs.rename_replace(c.from, c.to) : d.fs.rename_noreplace(c.from, c.to);
    EXPECT_FALSE(e) << c.name << ": " << e.message();
    EXPECT_EQ(d.memory.visible(), c.after) << c.name;
  }
}

TEST(CaseBlindFileSystem, ARenameNeverReplacesTheNameInOtherCase) {
  const directory_state files{{"VKLOG.DAT", "today"}, {"vkylog.dat", "yesterday"}};
  layered d(files);
  EXPECT_EQ(d.fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::file_exists);
  EXPECT_EQ(d.memory.visible(), files);

  const directory_state two{{"VKLOG.DAT", "today"}, {"vkylog.dat", "1"}, {"VkYLog.dat", "2"}};
  layered both(two);
  EXPECT_EQ(both.fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"),
            std::error_code(refusal::several_in_other_case));
  EXPECT_EQ(both.memory.visible(), two);
}

// A status or a listing that fails is the operation's failure: nothing is done under a name
// that may be the wrong one.
TEST(CaseBlindFileSystem, AFailedLookUpFailsTheOperation) {
  for (const long failing : {1L, 2L}) {
    layered d(directory_state{{"vkgame.dat", ""}});
    d.memory.fail_operation(failing);
    std::unique_ptr<file> f;
    EXPECT_EQ(d.fs.open("NEW.DAT", open_mode::write, &f), std::errc::io_error) << failing;
    ASSERT_TRUE(d.memory.fault());
    EXPECT_EQ(d.memory.fault()->kind, failing == 1 ? operation_kind::status : operation_kind::list);
    EXPECT_EQ(d.memory.visible(), (directory_state{{"vkgame.dat", ""}}));
  }
}

}  // namespace
}  // namespace vk::platform
