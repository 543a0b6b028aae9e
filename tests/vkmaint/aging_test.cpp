#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/failing_file_system.hpp"
#include "support/game_dir.hpp"
#include "support/reason.hpp"
#include "vkmaint/checks/event_layouts.hpp"
#include "vkmaint/game_fixture.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

using namespace test;

const auto& layouts = event_layouts;

// A record of `size` bytes, every byte set, with `age` at its place.
bytes event_record(const event_layout& l, int age, unsigned seed) {
  bytes r(l.size, '\0');
  for (std::size_t i = 0; i < l.size; ++i) r[i] = char(seed * 17 + i * 5 + 3);
  r[l.age_at] = char(age & 0xFF);
  r[l.age_at + 1] = char((age >> 8) & 0xFF);
  return r;
}

// The four notices of a run in which only `layout` has a file, which leaves `notice`.
std::string notices_with(const event_layout& layout, const std::string& notice) {
  std::string out;
  for (const event_layout& l : layouts)
    out += std::string(l.file) == layout.file ? notice : l.none_yet;
  return out;
}

class ScratchGame {
 protected:
  scratch_directory dir;
  void game(int max_days) {
    dir.write("VKGAME.DAT", "3 30 " + std::to_string(max_days) + "\n");
    dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
  }
};

class AgingOf : public ScratchGame, public testing::TestWithParam<event_layout> {};

TEST_P(AgingOf, RaisesLiveAgesAndLeavesOutWithdrawnExpiredAndAShortTail) {
  const event_layout& l = GetParam();
  game(3);
  const int ages[] = {0, 2, 3, -1, 1, 32767, -32768};
  bytes content;
  for (unsigned k = 0; k < std::size(ages); ++k) content += event_record(l, ages[k], k);
  dir.write(l.file, content + bytes(50, 'z'));
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, notices_with(l, ""));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(dir.read(l.file),
            event_record(l, 1, 0) + event_record(l, 3, 1) + event_record(l, 2, 4));
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
}

// Thousands of records over many reads of the file, those that stay and those left out
// mixed at random and in runs: the survivors come out whole, in their order, each one day
// older, whatever record a read starts or ends in.
TEST_P(AgingOf, KeepsTheSurvivorsOfManyReadsWholeAndInOrder) {
  const event_layout& l = GetParam();
  game(3);
  const int ages[] = {0, 2, 3, -1, 1, 32767, -32768, 2};
  bytes content, kept;
  std::uint32_t random = 7;
  for (unsigned k = 0; k < 3000; ++k) {
    random = random * 1103515245u + 12345u;
    // Runs of one kind now and then, at random otherwise.
    const int age = k % 500 < 40 ? 3 : k % 500 < 80 ? 0 : ages[(random >> 16) % std::size(ages)];
    bytes record = event_record(l, age, k);
    record[0] = char(k & 0xFF);  // each record its own
    record[1] = char(k >> 8);
    content += record;
    if (age >= 0 && age < 3) {
      const bytes older = event_record(l, age + 1, k);
      kept += record.substr(0, l.age_at) + older.substr(l.age_at);
    }
  }
  dir.write(l.file, content);
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, notices_with(l, ""));
  EXPECT_EQ(dir.read(l.file), kept);
}

TEST_P(AgingOf, AFileWithoutSurvivorsIsDeleted) {
  const event_layout& l = GetParam();
  for (const bytes& content :
       {bytes(), bytes(l.size - 1, 'x'), event_record(l, -1, 1) + event_record(l, 3, 2)}) {
    scratch_directory fresh;
    fresh.write("VKGAME.DAT", "3 30 3\n");
    fresh.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
    fresh.write(l.file, content);
    const program_result r = run_vkmaint(fresh);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, notices_with(l, l.none_left));
    EXPECT_FALSE(fresh.exists(l.file));
    EXPECT_FALSE(fresh.exists("TEMP.DAT"));
  }
}

TEST_P(AgingOf, AWriteProtectedFileEndsTheRunUnchanged) {
  const event_layout& l = GetParam();
  game(3);
  const bytes content = event_record(l, 0, 1);
  dir.write(l.file, content);
  dir.write_protect(l.file);
  dir.write("VKLOG.DAT", "today");
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 1);
  const std::string failure = std::string("Error: Could not open ") + l.file + " file.\n";
  std::string expected;
  for (const event_layout& before : layouts) {
    if (std::string(before.file) == l.file) break;
    expected += before.none_yet;
  }
  EXPECT_EQ(r.output, expected + failure);
  EXPECT_TRUE(is_reason(r.error, "VKMAINT", l.file,
                        open_refusal(dir.files(), l.file, platform::open_mode::update)));
  EXPECT_EQ(dir.read(l.file), content);
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
}

INSTANTIATE_TEST_SUITE_P(EventFiles, AgingOf, testing::ValuesIn(layouts),
                         [](const auto& case_info) {
                           return std::string(case_info.param.file).substr(0, 5);
                         });

TEST(Aging, MessageOfAgeZeroSurvivesOneRunWithMaxDaysOne) {
  const event_layout& messages = layouts[3];
  scratch_directory dir;
  dir.write("VKGAME.DAT", "3 30 1\n");
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
  dir.write("VKMSG.DAT", event_record(messages, 0, 1) + event_record(messages, 0, 2));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  EXPECT_EQ(dir.read("VKMSG.DAT"), event_record(messages, 1, 1) + event_record(messages, 1, 2));
  const program_result second = run_vkmaint(dir);
  EXPECT_EQ(second.output, notices_with(messages, messages.none_left));
  EXPECT_FALSE(dir.exists("VKMSG.DAT"));
}

TEST(Aging, MaxDaysZeroOrBelowDeletesEveryEventFile) {
  for (const int max_days : {0, -2}) {
    scratch_directory dir;
    dir.write("VKGAME.DAT", "3 30 " + std::to_string(max_days) + "\n");
    dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
    std::string expected;
    for (const event_layout& l : layouts) {
      if (&l == &layouts[1]) {
        expected += l.none_yet;  // one file missing: nothing to delete there
        continue;
      }
      dir.write(l.file, event_record(l, 0, 1));
      expected += l.none_left;
    }
    const program_result r = run_vkmaint(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, expected);
    for (const event_layout& l : layouts) EXPECT_FALSE(dir.exists(l.file)) << l.file;
  }
}

// The whole night: a dropped player's challenge is withdrawn by the player pass and gone
// when the run ends, the others are a day older, and the logs have turned.
TEST(Aging, ChallengeWithdrawnByThePlayerPassIsGoneAtTheEndOfTheRun) {
  using challenge_fields::age;
  scratch_directory dir;
  dir.write("VKGAME.DAT", "3 30 5\n");
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Gone", -5), make_player("Stays", 1)}));
  const challenge theirs = make_challenge("Stays", "gone", 0, 1),
                  others = make_challenge("Stays", "X", 4, 2);
  dir.write("VKCHAL.DAT", file_of(std::vector{theirs, others}));
  dir.write("VKLOG.DAT", "today");
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, notices_with(layouts[0], ""));
  EXPECT_EQ(dir.read("VKCHAL.DAT"), file_of(std::vector{aged(others, age, 5)}));
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "today");
}

TEST(Aging, ScratchFileThatCannotBeCreatedEndsTheRunUnchanged) {
  for (const bool as_directory : {false, true}) {
    scratch_directory dir;
    dir.write("VKGAME.DAT", "3 30 5\n");
    dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
    const bytes challenges = event_record(layouts[0], 0, 1);
    dir.write("VKCHAL.DAT", challenges);
    if (as_directory) {
      ASSERT_TRUE(std::filesystem::create_directory(dir.file("TEMP.DAT")));
    } else {
      dir.write("TEMP.DAT", "");
      dir.write_protect("TEMP.DAT");
    }
    const std::string refusal = open_refusal(dir.files(), "TEMP.DAT", platform::open_mode::write);
    const program_result r = run_vkmaint(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: could not open TEMP.DAT file.\n");
    EXPECT_TRUE(is_reason(r.error, "VKMAINT", "TEMP.DAT", refusal));
    EXPECT_EQ(dir.read("VKCHAL.DAT"), challenges);
  }
}

// A full disk or a read error while aging: the event file keeps every old byte, TEMP.DAT
// does not take its place, and no later step runs.
TEST(Aging, FailedWriteOrReadLeavesTheEventFileAlone) {
  struct fault {
    const char* file;
    file_operation op;
    std::errc cause;
    const char* message;
  };
  const fault faults[] = {
      {"TEMP.DAT", file_operation::write, std::errc::no_space_on_device,
       "Error: Could not write TEMP.DAT file.\n"},
      {"TEMP.DAT", file_operation::sync, std::errc::no_space_on_device,
       "Error: Could not write TEMP.DAT file.\n"},
      {"TEMP.DAT", file_operation::close, std::errc::no_space_on_device,
       "Error: Could not write TEMP.DAT file.\n"},
      {"VKWIN.DAT", file_operation::read, std::errc::io_error,
       "Error: Could not read VKWIN.DAT file.\n"},
  };
  for (const fault& f : faults) {
    scratch_directory dir;
    dir.write("VKGAME.DAT", "3 30 5\n");
    dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
    const bytes winnings = event_record(layouts[1], 0, 1) + event_record(layouts[1], 2, 2);
    dir.write("VKWIN.DAT", winnings);
    dir.write("VKBET.DAT", event_record(layouts[2], 0, 1));
    failing_file_system fs(dir.files(), f.file, f.op);
    std::ostringstream out, err;
    EXPECT_EQ(run_maintenance(fs, out, err), 1);
    EXPECT_EQ(out.str(), std::string("No challenges have been made yet.\n") + f.message);
    EXPECT_TRUE(is_reason(err.str(), "VKMAINT", f.file, std::make_error_code(f.cause).message()));
    EXPECT_EQ(dir.read("VKWIN.DAT"), winnings);
    EXPECT_EQ(dir.read("VKBET.DAT"), event_record(layouts[2], 0, 1)) << "a later step ran";
  }
}

}  // namespace
}  // namespace vk::maint
