#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <system_error>

#include "failure.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "support/case_name.hpp"
#include "support/game_dir.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

constexpr const char* sessions_message =
    "Error:  Could not read sessions per day from vkgame.dat file!\n";
constexpr const char* logon_message =
    "Error: Could not read time per logon from vkgame.dat file!\n";
constexpr const char* max_days_message = "Error: Could not read max days from vkgame.dat file!\n";

struct settings_case {
  const char* name;
  test::bytes content;
  game_settings expected;  // when message is empty
  const char* message = "";
  const char* reason = "";  // with the message
};

void PrintTo(const settings_case& c, std::ostream* os) {
  *os << c.name;
}

class GetGameData : public testing::TestWithParam<settings_case> {};

TEST_P(GetGameData, ReadsThreeValuesOrNamesTheOneItCannot) {
  const settings_case& c = GetParam();
  test::scratch_directory dir;
  dir.write("VKGAME.DAT", c.content);
  try {
    const game_settings s = get_game_data(dir.files());
    EXPECT_STREQ("", c.message);
    EXPECT_EQ(s.sessions_per_day, c.expected.sessions_per_day);
    EXPECT_EQ(s.time_per_session, c.expected.time_per_session);
    EXPECT_EQ(s.max_days, c.expected.max_days);
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.status, 1);
  }
}

// How each value comes out of the decimal reader is that reader's to show; here, that the
// three values go to their own settings, that either way of not reading one names it, and
// that nothing after the third is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetGameData,
    testing::Values(
        settings_case{"three_lines_crlf", "3\r\n30\r\n14\r\n", {3, 30, 14}},
        settings_case{"zero_and_negative_accepted", "0 -1 -7", {0, -1, -7}},
        settings_case{"text_after_third", "3 30 14 days, and more\n", {3, 30, 14}},
        settings_case{
            "empty", "", {}, sessions_message, "VKGAME.DAT: the file ends before sessions per day"},
        settings_case{"letters_first",
                      "x 30 14",
                      {},
                      sessions_message,
                      "VKGAME.DAT: no number where sessions per day should stand"},
        settings_case{"one_number",
                      "3\r\n",
                      {},
                      logon_message,
                      "VKGAME.DAT: the file ends before time per logon"},
        settings_case{"comma_after_first",
                      "3,30,14",
                      {},
                      logon_message,
                      "VKGAME.DAT: no number where time per logon should stand"},
        settings_case{"two_numbers",
                      "3 30\r\n",
                      {},
                      max_days_message,
                      "VKGAME.DAT: the file ends before max days"},
        settings_case{"sign_apart_from_digits",
                      "3 30 - 14",
                      {},
                      max_days_message,
                      "VKGAME.DAT: no number where max days should stand"}),
    test::case_name{});

struct read_error_case {
  const char* name;
  test::bytes content;
  int failing_read;  // of VKGAME.DAT, from 1
  const char* message;
};

void PrintTo(const read_error_case& c, std::ostream* os) {
  *os << c.name;
}

class SettingsReadError : public testing::TestWithParam<read_error_case> {};

// A read error is no end of the file: the value being read when it comes is not read, not
// even as the digits that came before it, and the run ends before any data file.
TEST_P(SettingsReadError, NamesTheValueBeingRead) {
  const read_error_case& c = GetParam();
  const memory::directory_state files{
      {"VKGAME.DAT", c.content},
      {"PLAYER.DAT", test::file_of(std::vector{test::patterned<player>(1)})},
      {"VKLOG.DAT", "today"}};
  // The operation that is that read in a run without fault.
  memory::memory_file_system clean(files);
  std::ostringstream ignored;
  (void)run_maintenance(clean, ignored);
  long k = 0;
  for (int reads = 0; const memory::operation& op : clean.log()) {
    if (op.kind == memory::operation_kind::read && op.name == "VKGAME.DAT" &&
        ++reads == c.failing_read) {
      k = op.index;
      break;
    }
  }
  ASSERT_NE(k, 0) << "VKGAME.DAT is read fewer than " << c.failing_read << " times";

  memory::memory_file_system fs(files);
  fs.fail_operation(k);
  std::ostringstream out, err;
  EXPECT_EQ(run_maintenance(fs, out, err), 1);
  EXPECT_EQ(out.str(), c.message);
  EXPECT_EQ(err.str(),
            "VKMAINT: VKGAME.DAT: " + std::make_error_code(std::errc::io_error).message() + "\n");
  EXPECT_EQ(fs.visible(), files);
}

// The whole content comes with the first read; the second finds the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadError,
    testing::Values(read_error_case{"before_any_byte", "3 30 14", 1, sessions_message},
                    read_error_case{"after_the_digits_of_the_first", "3", 2, sessions_message},
                    read_error_case{"after_the_digits_of_the_second", "3 30", 2, logon_message},
                    read_error_case{"after_the_digits_of_the_third", "3 30 14", 2,
                                    max_days_message}),
    test::case_name{});

// What the sysop sees: the message, status 1, and not a byte of the game changed.
TEST(MaintenanceSettings, AnUnreadableSettingsFileEndsTheRunBeforeAnyDataFile) {
  struct unreadable_case {
    const char* message;
    std::optional<test::bytes> settings;
    std::string reason;
  };
  const unreadable_case cases[] = {
      {"ERROR:  Cannot open vkgame.dat file!\n", std::nullopt,
       "VKMAINT: VKGAME.DAT: " +
           std::make_error_code(std::errc::no_such_file_or_directory).message() + "\n"},
      {sessions_message, "", "VKMAINT: VKGAME.DAT: the file ends before sessions per day\n"},
      {logon_message, "3,", "VKMAINT: VKGAME.DAT: no number where time per logon should stand\n"},
      {max_days_message, "3 30", "VKMAINT: VKGAME.DAT: the file ends before max days\n"},
  };
  for (const auto& [message, settings, reason] : cases) {
    test::scratch_directory dir;
    if (settings) dir.write("VKGAME.DAT", *settings);
    dir.write("PLAYER.DAT", test::file_of(std::vector{test::patterned<player>(1)}));
    dir.write("VKCHAL.DAT", test::file_of(std::vector{test::patterned<challenge>(2)}));
    dir.write("VKLOG.DAT", "today");
    dir.write("VKYLOG.DAT", "yesterday");
    const auto before = dir.snapshot();
    const test::program_result r = test::run_vkmaint(dir);
    EXPECT_EQ(r.output, message);
    EXPECT_EQ(r.error, reason);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.snapshot(), before) << message;
  }
}

}  // namespace
}  // namespace vk::maint
