// The bulletins a sysop's BBS shows, byte for byte, from the built VKBULL.
#include <gtest/gtest.h>

#include "support/game_dir.hpp"
#include "support/lines.hpp"
#include "vkbull/bulletin_files.hpp"

namespace vk::bull {
namespace {

using expect::cells;
using expect::padded;
using expect::player_of;
using test::lines_of;

// Runs VKBULL over `players` (and `extra` bytes behind them) and expects a silent success.
void run_quietly(const test::scratch_directory& dir, const std::vector<player>& players,
                 const std::string& extra = "") {
  dir.write("PLAYER.DAT", test::file_of(players) + extra);
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.status, 0);
}

void expect_bulletins(const test::scratch_directory& dir, const std::vector<cells>& rows) {
  EXPECT_EQ(lines_of(dir.read("VKBULL.ANS").value_or("")), lines_of(expect::ans_file(rows)));
  EXPECT_EQ(lines_of(dir.read("VKBULL.MSG").value_or("")), lines_of(expect::msg_file(rows)));
  EXPECT_EQ(dir.read("VKBULL.ANS"), expect::ans_file(rows));
  EXPECT_EQ(dir.read("VKBULL.MSG"), expect::msg_file(rows));
}

TEST(Bulletin, WithoutWholeRecordsBothBulletinsHoldOnlyTheirFrame) {
  for (const std::size_t length : {0u, 1u, 833u}) {
    test::scratch_directory dir;
    run_quietly(dir, {}, std::string(length, '\x05'));
    expect_bulletins(dir, {});
    EXPECT_EQ(dir.read("VKBULL.ANS")->size(), 481u);
    EXPECT_EQ(dir.read("VKBULL.MSG")->size(), 372u);
    const std::string ans = *dir.read("VKBULL.ANS");
    EXPECT_EQ(ans.substr(ans.size() - 11), "\x1b[0m\x1b[2;37m");
  }
}

TEST(Bulletin, TwoPlayersShowAsTheExampleAndASecondRunGivesTheSameBytes) {
  test::scratch_directory dir;
  // Bertram first in the file: the ranking puts Alice's level 7 above him.
  const std::vector<player> players{player_of("Bertram", 3, 5, 880, 3),
                                    player_of("Alice", 1, 7, 950, 12)};
  run_quietly(dir, players);
  const std::string msg =
      "                          Valdemorkhast Player Ranking\r\n"
      "  +-------------------------------------------------------------------------+\r\n"
      "  | # |                Name                      | Class |Level| Exp. |Rooms|\r\n"
      "  |---|------------------------------------------|-------|-----|------|-----|\r\n"
      "  |  1|Alice                                     |Warrior|  7  |   950|   12|\r\n"
      "  |  2|Bertram                                   |Wizard |  5  |   880|    3|\r\n"
      "  +-------------------------------------------------------------------------+\r\n";
  EXPECT_EQ(dir.read("VKBULL.MSG"), msg);
  expect_bulletins(dir, {{"  1", padded("Alice", 42), "Warrior", "  7  ", "   950", "   12"},
                         {"  2", padded("Bertram", 42), "Wizard ", "  5  ", "   880", "    3"}});
  EXPECT_EQ(dir.read("VKBULL.ANS")->size(), 481u + 2 * 163);
  EXPECT_EQ(dir.read("VKBULL.MSG")->size(), 372u + 2 * 79);

  const auto first = dir.snapshot();
  run_quietly(dir, players);
  EXPECT_EQ(dir.snapshot(), first);
}

TEST(Bulletin, EachRowWhoseValuesFitAddsOneLineOfFixedLength) {
  for (const std::size_t n : {1u, 3u, 199u}) {
    test::scratch_directory dir;
    std::vector<player> players;
    for (std::size_t k = 0; k < n; ++k)
      players.push_back(player_of("P" + std::to_string(k), 2, 99, 999999, 99999, unsigned(k)));
    run_quietly(dir, players);
    EXPECT_EQ(dir.read("VKBULL.ANS")->size(), 481 + 163 * n) << n;
    EXPECT_EQ(dir.read("VKBULL.MSG")->size(), 372 + 79 * n) << n;
  }
}

TEST(Bulletin, AnExistingLongerBulletinIsReplacedWhole) {
  test::scratch_directory dir;
  dir.write("VKBULL.ANS", std::string(20000, 'A'));
  dir.write("VKBULL.MSG", std::string(20000, 'M'));
  run_quietly(dir, {player_of("Alice", 1, 7, 950, 12)});
  expect_bulletins(dir, {{"  1", padded("Alice", 42), "Warrior", "  7  ", "   950", "   12"}});
}

struct cell_case {
  const char* name;
  player p;
  cells expected;
};

void PrintTo(const cell_case& c, std::ostream* os) {
  *os << c.name;
}

class BulletinCell : public testing::TestWithParam<cell_case> {};

// A value wider than its field widens its cell and moves the rest of the line; nothing is cut.
TEST_P(BulletinCell, ShowsTheValueInFull) {
  test::scratch_directory dir;
  run_quietly(dir, {GetParam().p});
  expect_bulletins(dir, {GetParam().expected});
}

const std::string alice = padded("Alice", 42);

INSTANTIATE_TEST_SUITE_P(
    Values, BulletinCell,
    testing::Values(
        cell_case{"level_zero",
                  player_of("Alice", 1, 0, 0, 0),
                  {"  1", alice, "Warrior", "  0  ", "     0", "    0"}},
        cell_case{"level_two_digits",
                  player_of("Alice", 1, 99, 1, 1),
                  {"  1", alice, "Warrior", " 99  ", "     1", "    1"}},
        cell_case{"level_minus_one",
                  player_of("Alice", 1, -1, 1, 1),
                  {"  1", alice, "Warrior", " -1  ", "     1", "    1"}},
        cell_case{"level_100_widens",
                  player_of("Alice", 1, 100, 950, 12),
                  {"  1", alice, "Warrior", " 100  ", "   950", "   12"}},
        cell_case{"level_minus_10_widens",
                  player_of("Alice", 1, -10, 950, 12),
                  {"  1", alice, "Warrior", " -10  ", "   950", "   12"}},
        cell_case{"level_lowest",
                  player_of("Alice", 1, -32768, 950, 12),
                  {"  1", alice, "Warrior", " -32768  ", "   950", "   12"}},
        cell_case{"experience_six_digits_fit",
                  player_of("Alice", 1, 7, 999999, 12),
                  {"  1", alice, "Warrior", "  7  ", "999999", "   12"}},
        cell_case{"experience_seven_digits_widen",
                  player_of("Alice", 1, 7, 1234567, 12),
                  {"  1", alice, "Warrior", "  7  ", "1234567", "   12"}},
        cell_case{"experience_all_32_bits",
                  player_of("Alice", 1, 7, 4294967295u, 12),
                  {"  1", alice, "Warrior", "  7  ", "4294967295", "   12"}},
        cell_case{"rooms_six_digits_widen",
                  player_of("Alice", 1, 7, 950, 123456),
                  {"  1", alice, "Warrior", "  7  ", "   950", "123456"}},
        cell_case{"rooms_above_16_bits",
                  player_of("Alice", 1, 7, 950, 65536),
                  {"  1", alice, "Warrior", "  7  ", "   950", "65536"}},
        cell_case{"cleric",
                  player_of("Alice", 2, 7, 950, 12),
                  {"  1", alice, "Cleric ", "  7  ", "   950", "   12"}},
        cell_case{"unknown_class_shows_no_text",
                  player_of("Alice", 4, 7, 950, 12),
                  {"  1", alice, "       ", "  7  ", "   950", "   12"}},
        cell_case{"empty_name",
                  player_of("", 1, 7, 950, 12),
                  {"  1", std::string(42, ' '), "Warrior", "  7  ", "   950", "   12"}},
        cell_case{"name_of_41",
                  player_of(std::string(41, 'n'), 1, 7, 950, 12),
                  {"  1", std::string(41, 'n') + " ", "Warrior", "  7  ", "   950", "   12"}},
        cell_case{"name_of_80_cut_to_41",
                  player_of(std::string(41, 'n') + std::string(39, 'x'), 1, 7, 950, 12),
                  {"  1", std::string(41, 'n') + " ", "Warrior", "  7  ", "   950", "   12"}},
        cell_case{"name_without_terminator_cut_to_41",
                  player_of(std::string(41, 'n') + std::string(40, 'x'), 1, 7, 950, 12),
                  {"  1", std::string(41, 'n') + " ", "Warrior", "  7  ", "   950", "   12"}},
        cell_case{"control_bytes_show_as_question_marks",
                  player_of("\x1b[2J\r\nA\x01\x1f\x7f\x07~ B", 1, 7, 950, 12),
                  {"  1", padded("?[2J??A????~ B", 42), "Warrior", "  7  ", "   950", "   12"}},
        cell_case{
            "code_page_437_glyphs_stay",
            player_of("\x80\xae\xdb\xff Sir", 1, 7, 950, 12),
            {"  1", padded("\x80\xae\xdb\xff Sir", 42), "Warrior", "  7  ", "   950", "   12"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Each row shows its own class: an unknown class never repeats the text of the row before,
// not even the last row of VKBULL.ANS at the top of VKBULL.MSG.
TEST(Bulletin, ClassTextsBelongToTheirRow) {
  test::scratch_directory dir;
  const std::vector<std::pair<std::int16_t, const char*>> classes{
      {0, "       "}, {1, "Warrior"},   {-1, "       "}, {2, "Cleric "},
      {4, "       "}, {257, "       "}, {3, "Wizard "}};
  std::vector<player> players;
  std::vector<cells> rows;
  for (std::size_t k = 0; k < classes.size(); ++k) {
    const std::string name = "P" + std::to_string(k);
    const std::int16_t level = std::int16_t(20 - k);
    players.push_back(player_of(name, classes[k].first, level, 950, 12));
    rows.push_back({"  " + std::to_string(k + 1), padded(name, 42), classes[k].second,
                    " " + std::to_string(level) + "  ", "   950", "   12"});
  }
  run_quietly(dir, players);
  expect_bulletins(dir, rows);
}

}  // namespace
}  // namespace vk::bull
