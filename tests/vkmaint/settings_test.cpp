#include <gtest/gtest.h>

#include "failure.hpp"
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
};

void PrintTo(const settings_case& c, std::ostream* os) {
  *os << c.name;
}

class GetGameData : public testing::TestWithParam<settings_case> {};

TEST_P(GetGameData, ReadsThreeValuesOrNamesTheOneItCannot) {
  const settings_case& c = GetParam();
  test::scratch_directory dir;
  dir.write("VKGAME.DAT", c.content);
  test::inside_directory inside(dir);
  try {
    const game_settings s = get_game_data(platform::system_file_system());
    EXPECT_STREQ("", c.message);
    EXPECT_EQ(s.sessions_per_day, c.expected.sessions_per_day);
    EXPECT_EQ(s.time_per_session, c.expected.time_per_session);
    EXPECT_EQ(s.max_days, c.expected.max_days);
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.status, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetGameData,
    testing::Values(settings_case{"three_lines_crlf", "3\r\n30\r\n14\r\n", {3, 30, 14}},
                    settings_case{"one_line", "3 30 14", {3, 30, 14}},
                    settings_case{"text_after_third", "3 30 14 days, and more\n", {3, 30, 14}},
                    settings_case{"unit_directly_after_third", "3 30 14days", {3, 30, 14}},
                    settings_case{"empty", "", {}, sessions_message},
                    settings_case{"only_white_space", " \r\n\t", {}, sessions_message},
                    settings_case{"two_numbers", "3 30\r\n", {}, max_days_message},
                    settings_case{"ctrl_z_before_third", "3 30 \x1a 14", {}, max_days_message},
                    settings_case{"ctrl_z_after_third", "3 30 14\x1a garbage", {3, 30, 14}},
                    settings_case{"comma_after_first", "3,30,14", {}, logon_message},
                    settings_case{"minus_directly_after_first", "3-30 14", {3, -30, 14}},
                    settings_case{"sign_apart_from_digits", "3 30 - 14", {}, max_days_message},
                    settings_case{"letters_first", "x 30 14", {}, sessions_message},
                    settings_case{"zero_and_negative_accepted", "0 -1 -7", {0, -1, -7}},
                    settings_case{
                        "out_of_range_keeps_low_16_bits", "70000 -32769 65550", {4464, 32767, 14}},
                    settings_case{"beyond_32_bits", "3 30 4294967310", {3, 30, 14}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// What the sysop sees: the message, status 1, and not a byte of the game changed.
TEST(MaintenanceSettings, AnUnreadableSettingsFileEndsTheRunBeforeAnyDataFile) {
  const std::vector<std::pair<const char*, std::optional<test::bytes>>> cases{
      {"ERROR:  Cannot open vkgame.dat file!\n", std::nullopt},
      {sessions_message, ""},
      {logon_message, "3,"},
      {max_days_message, "3 30"},
  };
  for (const auto& [message, settings] : cases) {
    test::scratch_directory dir;
    if (settings) dir.write("VKGAME.DAT", *settings);
    dir.write("PLAYER.DAT", test::file_of(std::vector{test::patterned<player>(1)}));
    dir.write("VKCHAL.DAT", test::file_of(std::vector{test::patterned<challenge>(2)}));
    dir.write("VKLOG.DAT", "today");
    dir.write("VKYLOG.DAT", "yesterday");
    const auto before = dir.snapshot();
    const test::program_result r = test::run_vkmaint(dir);
    EXPECT_EQ(r.output, message);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.snapshot(), before) << message;
  }
}

}  // namespace
}  // namespace vk::maint
