// The bulletins a sysop's BBS shows, byte for byte, from the built VKBULL.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/case_name.hpp"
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
    test::case_name{});

struct code_case {
  const char* label;
  std::string name;
  std::string ans_name;  // the name's cell of VKBULL.ANS, its bytes before the filling spaces
  std::string msg_name;  // of VKBULL.MSG
};

void PrintTo(const code_case& c, std::ostream* os) {
  *os << c.label;
}

class BulletinCode : public testing::TestWithParam<code_case> {};

const std::string green = "\x1b[1;32m";

// An "@" of a name that would open a BBS's "@CODE@" is made inert in both bulletins: the cell
// still shows the name in 42 columns, and every other byte is as without the mend.
TEST_P(BulletinCode, NoNameOpensAnAtCode) {
  const code_case& c = GetParam();
  test::scratch_directory dir;
  run_quietly(dir, {player_of(c.name, 1, 7, 950, 12)});
  const std::size_t shown = std::min<std::size_t>(c.msg_name.size(), 41);
  const std::string filling(42 - shown, ' ');
  const cells rest{"", "", "Warrior", "  7  ", "   950", "   12"};
  cells ans = rest, msg = rest;
  ans.number = msg.number = "  1";
  ans.name = c.ans_name + filling;
  msg.name = c.msg_name + filling;
  EXPECT_EQ(dir.read("VKBULL.ANS"), expect::ans_file({ans}));
  EXPECT_EQ(dir.read("VKBULL.MSG"), expect::msg_file({msg}));
  EXPECT_EQ(dir.read("VKBULL.MSG")->size(), 372u + 79);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BulletinCode,
    testing::Values(
        code_case{"hangup", "@HANGUP@", "@" + green + "HANGUP@", "?HANGUP@"},
        code_case{"exec_with_argument", "@EXEC:SMURF@", "@" + green + "EXEC:SMURF@",
                  "?EXEC:SMURF@"},
        code_case{"lower_case_letter", "x@type:c:/x@", "x@" + green + "type:c:/x@", "x?type:c:/x@"},
        code_case{"chained_codes", "a@b@c@d", "a@" + green + "b@" + green + "c@d", "a?b?c@d"},
        code_case{"two_codes", "@CLS@@PAUSE@", "@" + green + "CLS@@" + green + "PAUSE@",
                  "?CLS@?PAUSE@"},
        code_case{"mouse_hot_spots", "@~Go~/o@@`x`y@", "@" + green + "~Go~/o@@" + green + "`x`y@",
                  "?~Go~/o@?`x`y@"},
        code_case{"doubled_at_before_a_code", "@@A@", "@@" + green + "A@", "@?A@"},
        code_case{"control_bytes_first_become_question_marks", "\x01@A\x02@", "?@" + green + "A?@",
                  "??A?@"},
        code_case{"name_of_41", "@" + std::string(39, 'N') + "@",
                  "@" + green + std::string(39, 'N') + "@", "?" + std::string(39, 'N') + "@"},
        // Names whose "@" opens nothing are written as they are.
        code_case{"cut_off_closing_at", "@" + std::string(40, 'N') + "@",
                  "@" + std::string(40, 'N'), "@" + std::string(40, 'N')},
        code_case{"space_before_the_next_at", "@HANG UP@", "@HANG UP@", "@HANG UP@"},
        code_case{"no_letter_after_at", "@1@ @-A@ @ @", "@1@ @-A@ @ @", "@1@ @-A@ @ @"},
        code_case{"no_later_at", "bob@home", "bob@home", "bob@home"},
        code_case{"glyph_after_at", "@\x80X@", "@\x80X@", "@\x80X@"},
        code_case{"closing_at_only", "HANGUP@", "HANGUP@", "HANGUP@"}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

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
