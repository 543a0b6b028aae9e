// How a run of VKBULL ends when a file fails it: the one line, the status, and what becomes
// of each bulletin.
#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

#include "platform/file_system.hpp"
#include "support/case_name.hpp"
#include "support/failing_file_system.hpp"
#include "support/game_dir.hpp"
#include "support/reason.hpp"
#include "vkbull/bulletin_files.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {
namespace {

using expect::padded;
using expect::player_of;

const std::string old_ans = "the bulletin of the night before\r\n";
const std::string old_msg = "the plain bulletin of the night before\r\n";

// A game directory with two players and last night's bulletins.
void prepare(const test::scratch_directory& dir) {
  dir.write("PLAYER.DAT", test::file_of(std::vector{player_of("Alice", 1, 7, 950, 12),
                                                    player_of("Bertram", 3, 5, 880, 3)}));
  dir.write("VKBULL.ANS", old_ans);
  dir.write("VKBULL.MSG", old_msg);
}

const std::string new_ans =
    expect::ans_file({{"  1", padded("Alice", 42), "Warrior", "  7  ", "   950", "   12"},
                      {"  2", padded("Bertram", 42), "Wizard ", "  5  ", "   880", "    3"}});

TEST(BulletinRun, WithoutPlayerFileNothingIsWritten) {
  test::scratch_directory dir;
  dir.write("VKBULL.ANS", old_ans);
  dir.write("VKBULL.MSG", old_msg);
  const auto before = dir.snapshot();
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "No players to process for bulletin.\n");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.snapshot(), before);

  test::scratch_directory empty;
  EXPECT_EQ(test::run_vkbull(empty).status, 0);
  EXPECT_TRUE(empty.snapshot().empty());
}

TEST(BulletinRun, AWriteProtectedAnsiBulletinStopsTheRunBeforeEitherBulletin) {
  test::scratch_directory dir;
  prepare(dir);
  dir.write_protect("VKBULL.ANS");
  const auto before = dir.snapshot();
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "Error: Unable to open VKBULL.ANS file!\n");
  EXPECT_TRUE(test::is_reason(r.error, "VKBULL", "VKBULL.ANS"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
}

TEST(BulletinRun, AWriteProtectedPlainBulletinFailsTheRunAfterACompleteAnsiBulletin) {
  test::scratch_directory dir;
  prepare(dir);
  dir.write_protect("VKBULL.MSG");
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "Error: Unable to open VKBULL.MSG file!\n");
  EXPECT_TRUE(test::is_reason(r.error, "VKBULL", "VKBULL.MSG"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("VKBULL.ANS"), new_ans);
  EXPECT_EQ(dir.read("VKBULL.MSG"), old_msg);
}

struct fault_case {
  const char* name;
  const char* file;
  test::file_operation op;
  int nth;   // the first call of op that fails
  int open;  // which open of the file fails: each bulletin is written to one scratch file
  const char* message;
  const std::string* ans;  // what VKBULL.ANS holds afterwards
};

void PrintTo(const fault_case& c, std::ostream* os) {
  *os << c.name;
}

class BulletinFault : public testing::TestWithParam<fault_case> {};

// No failure is reported as success, a bulletin that could not be written whole is named in
// the one line, and no bulletin is ever left cut short: each is the last good one or the new
// one. The reason names the file that failed and the system's error.
TEST_P(BulletinFault, EndsTheRunWithItsLineAndStatusOne) {
  const fault_case& c = GetParam();
  test::scratch_directory dir;
  prepare(dir);
  test::failing_file_system fs(dir.files(), c.file, c.op, c.nth, c.open);
  std::ostringstream out, err;
  const int status = run_bulletin(fs, out, err);
  EXPECT_EQ(out.str(), c.message);
  const std::errc cause =
      c.op == test::file_operation::read ? std::errc::io_error : std::errc::no_space_on_device;
  EXPECT_TRUE(test::is_reason(err.str(), "VKBULL", c.file, std::make_error_code(cause).message()));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir.read("VKBULL.ANS"), *c.ans);
  EXPECT_EQ(dir.read("VKBULL.MSG"), old_msg);
  EXPECT_FALSE(dir.exists("VKBULL.TMP"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BulletinFault,
    testing::Values(fault_case{"player_file_read", "PLAYER.DAT", test::file_operation::read, 2, 0,
                               "Error: Unable to read PLAYER.DAT file!\n", &old_ans},
                    fault_case{"ansi_write", "VKBULL.TMP", test::file_operation::write, 1, 1,
                               "Error: Unable to write VKBULL.ANS file!\n", &old_ans},
                    fault_case{"ansi_sync", "VKBULL.TMP", test::file_operation::sync, 1, 1,
                               "Error: Unable to write VKBULL.ANS file!\n", &old_ans},
                    fault_case{"ansi_close", "VKBULL.TMP", test::file_operation::close, 1, 1,
                               "Error: Unable to write VKBULL.ANS file!\n", &old_ans},
                    fault_case{"plain_write", "VKBULL.TMP", test::file_operation::write, 1, 2,
                               "Error: Unable to write VKBULL.MSG file!\n", &new_ans},
                    fault_case{"plain_close", "VKBULL.TMP", test::file_operation::close, 1, 2,
                               "Error: Unable to write VKBULL.MSG file!\n", &new_ans}),
    test::case_name{});

}  // namespace
}  // namespace vk::bull
