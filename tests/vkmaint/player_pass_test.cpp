#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/case_name.hpp"
#include "support/failing_file_system.hpp"
#include "support/game_dir.hpp"
#include "support/reason.hpp"
#include "vkmaint/game_fixture.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

using namespace test;
using player_fields::last_on;

const char* const no_event_files =
    "No challenges have been made yet.\n"
    "No winnings have been made yet.\n"
    "No bets have been made yet.\n"
    "There are no messages to check.\n";

void write_settings(const scratch_directory& dir, int max_days) {
  dir.write("VKGAME.DAT", "3\r\n30\r\n" + std::to_string(max_days) + "\r\n");
}

struct absence_case {
  const char* name;
  std::int16_t last_on, max_days;
  bool stays;
  std::int16_t last_on_after;  // of a player who stays
};

void PrintTo(const absence_case& c, std::ostream* os) {
  *os << c.name;
}

class AbsenceCounter : public testing::TestWithParam<absence_case> {};

// One player under test, between two players active since the last run.
TEST_P(AbsenceCounter, DecidesWhoStays) {
  const absence_case& c = GetParam();
  scratch_directory dir;
  write_settings(dir, c.max_days);
  const player first = make_player("First", 1, 1), tested = make_player("Tested", c.last_on, 2),
               last = make_player("Last", 7, 3);
  dir.write("PLAYER.DAT", file_of(std::vector{first, tested, last}));
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, no_event_files);
  EXPECT_EQ(r.error, "");
  const std::vector<player> expected =
      c.stays ? std::vector{kept(first, 1, 0), kept(tested, 2, c.last_on_after), kept(last, 3, 0)}
              : std::vector{kept(first, 1, 0), kept(last, 2, 0)};
  EXPECT_EQ(dir.read("PLAYER.DAT"), file_of(expected));
  EXPECT_FALSE(dir.exists("NEW.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsenceCounter,
    testing::Values(absence_case{"active_stays_whatever_max_days", 5, -3, true, 0},
                    absence_case{"zero_with_max_days_zero_is_dropped", 0, 0, false, 0},
                    absence_case{"within_max_days_stays", -3, 4, true, -4},
                    absence_case{"past_max_days_is_dropped", -4, 4, false, 0},
                    absence_case{"negative_max_days_drops_the_absent", 0, -1, false, 0},
                    absence_case{"lowest_counter_is_dropped", -32768, 32767, false, 0},
                    absence_case{"counter_reaching_its_lowest_is_dropped", -32767, 32767, false, 0},
                    absence_case{"one_above_the_lowest_stays", -32766, 32767, true, -32767}),
    test::case_name{});

TEST(PlayerPass, AbsentPlayerStaysThenIsDroppedTheNextRun) {
  scratch_directory dir;
  write_settings(dir, 4);
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Slow", -3)}));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  EXPECT_EQ(records_of<player>(*dir.read("PLAYER.DAT")).at(0).get(last_on), -4);
  const program_result second = run_vkmaint(dir);
  EXPECT_EQ(second.output, std::string("There were no active players to move.\n") + no_event_files);
  EXPECT_FALSE(dir.exists("PLAYER.DAT"));
}

TEST(PlayerPass, DeliversOnlyAVialOrderedWithOne) {
  using player_fields::make_vial, player_fields::vials;
  scratch_directory dir;
  write_settings(dir, 14);
  std::vector<player> players;
  for (std::int16_t order : std::initializer_list<std::int16_t>{1, 2, 0, -1}) {
    player pc = make_player("P", 1, unsigned(order + 5));
    pc.set(vials, std::int16_t{2});
    pc.set(make_vial, order);
    players.push_back(pc);
  }
  dir.write("PLAYER.DAT", file_of(players));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  const auto after = records_of<player>(*dir.read("PLAYER.DAT"));
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].get(vials), 3);
  EXPECT_EQ(after[0].get(make_vial), 0);
  for (int k : {1, 2, 3}) {
    player expected = kept(players[std::size_t(k)], k + 1, 0);
    EXPECT_EQ(image_bytes(after[std::size_t(k)]), image_bytes(expected)) << k;
  }
}

// Position alone tells players apart: equal names, an empty BBS name, a short tail.
TEST(PlayerPass, RenumbersTheStayingInFileOrderAndCarriesEveryOtherByte) {
  scratch_directory dir;
  write_settings(dir, 2);
  player no_bbs = make_player("Twin", 1, 4);
  set_text(no_bbs, player_fields::bbs_name, "");
  const std::vector<player> players{make_player("Twin", -2, 1), make_player("Twin", 0, 2),
                                    make_player("Gone", -9, 3), no_bbs};
  dir.write("PLAYER.DAT", file_of(players) + std::string(833, 'x'));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  EXPECT_EQ(dir.read("PLAYER.DAT"),
            file_of(std::vector{kept(players[1], 1, -1), kept(no_bbs, 2, 0)}));
}

TEST(PlayerPass, EmptyOrFullyDroppedPlayerFileIsDeletedAndTheRunGoesOn) {
  for (const bytes& content :
       {bytes(), bytes(833, 'x'), file_of(std::vector{make_player("A", -5)})}) {
    scratch_directory dir;
    write_settings(dir, 3);
    dir.write("PLAYER.DAT", content);
    dir.write("VKLOG.DAT", "today");
    const program_result r = run_vkmaint(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, std::string("There were no active players to move.\n") + no_event_files);
    EXPECT_FALSE(dir.exists("PLAYER.DAT"));
    EXPECT_FALSE(dir.exists("NEW.DAT"));
    EXPECT_EQ(dir.read("VKYLOG.DAT"), "today");
  }
}

TEST(PlayerPass, MoreThan32768PlayersAreAllProcessed) {
  scratch_directory dir;
  write_settings(dir, 1);
  std::vector<player> players(32770, make_player("Many", 1));
  players.back() = make_player("Away", -1);
  players[32768] = make_player("Late", 0);
  dir.write("PLAYER.DAT", file_of(players));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  const auto after = records_of<player>(*dir.read("PLAYER.DAT"));
  ASSERT_EQ(after.size(), 32769u);
  EXPECT_EQ(after[32768].get(player_fields::number), 32769);
  EXPECT_EQ(after[32768].text(player_fields::pc_name), "Late");
  EXPECT_EQ(after[32768].get(last_on), -1);
}

// The challenges of a dropped player are withdrawn in place, before anything can stop the
// run. A failure to create NEW.DAT afterwards shows the withdrawal on disk.
TEST(PlayerPass, WithdrawsTheChallengesOfADroppedPlayerInPlace) {
  using challenge_fields::age;
  scratch_directory dir;
  write_settings(dir, 3);
  const std::string long_name(45, 'L');
  dir.write("PLAYER.DAT",
            file_of(std::vector{make_player("Dropped \xc4gir", -3, 1),
                                make_player(long_name, -3, 2), make_player("Stays", 1, 3)}));
  const std::vector<challenge> challenges{
      make_challenge("Someone", "dROPPED \xc4GIR", 2, 1),           // ee, other case: withdrawn
      make_challenge("Dropped \xe4gir", "Someone", 2, 2),           // 0xE4 is not 0xC4: stays
      make_challenge("Dropped \xc4gir", "dropped \xc4gir", -5, 3),  // both: withdrawn once
      make_challenge(long_name.substr(0, 41), "Other", 1, 4),       // a name cut to 41: stays
      make_challenge("Other", "Someone", 0, 5)};
  const challenge tail = make_challenge("Dropped \xc4gir", "x", 1, 6);
  const bytes tail_bytes = image_bytes(tail).substr(0, 95);
  dir.write("VKCHAL.DAT", file_of(challenges) + tail_bytes);
  dir.write("NEW.DAT", "old scratch");
  dir.write_protect("NEW.DAT");
  const bytes players_before = *dir.read("PLAYER.DAT");
  const std::string refusal = open_refusal(dir.files(), "NEW.DAT", platform::open_mode::write);

  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.output, "Error: could not open NEW.DAT file.\n");
  EXPECT_TRUE(is_reason(r.error, "VKMAINT", "NEW.DAT", refusal));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("PLAYER.DAT"), players_before);
  EXPECT_EQ(dir.read("VKCHAL.DAT"),
            file_of(std::vector{aged(challenges[0], age, -1), challenges[1],
                                aged(challenges[2], age, -1), challenges[3], challenges[4]}) +
                tail_bytes);
}

// Thousands of dropped players, and challenges over many reads of the challenge file: each
// challenge naming one of them in any letter case is withdrawn, and one whose names differ
// by a byte is not.
TEST(PlayerPass, ManyDroppedPlayersWithdrawExactlyTheirChallenges) {
  using challenge_fields::age;
  scratch_directory dir;
  write_settings(dir, 3);
  // The dropped first: the run stops at the first player who stays (NEW.DAT below).
  std::vector<player> players;
  players.reserve(3000);
  for (int i = 0; i < 3000; ++i)
    players.push_back(
        make_player("Az Knight[" + std::to_string(i) + "]", i < 2000 ? -9 : 1, unsigned(i)));
  dir.write("PLAYER.DAT", file_of(players));
  std::vector<challenge> before, after;
  for (int i = 2999; i >= 0; --i) {
    const std::string number = std::to_string(i);
    const challenge named = make_challenge("Other", "aZ kNIGHT[" + number + "]", 1, unsigned(i));
    // '[' and ']' are no letters: '{' and '}' do not match them.
    const challenge near =
        make_challenge("aZ kNIGHT{" + number + "}", "z kNIGHT[" + number + "]", 1, unsigned(i) + 7);
    before.insert(before.end(), {named, near});
    after.insert(after.end(), {i < 2000 ? aged(named, age, -1) : named, near});
  }
  const bytes tail = image_bytes(make_challenge("Az Knight[0]", "Other", 1)).substr(0, 50);
  dir.write("VKCHAL.DAT", file_of(before) + tail);
  // NEW.DAT cannot be made, so the run stops right after the withdrawal.
  dir.write("NEW.DAT", "old scratch");
  dir.write_protect("NEW.DAT");
  EXPECT_EQ(run_vkmaint(dir).status, 1);
  EXPECT_EQ(dir.read("VKCHAL.DAT"), file_of(after) + tail);
}

// The word-at-a-time match of the pass agrees with the one name compare: a name holding
// each byte value, in the first and in a later word, is withdrawn exactly when it is the
// same as a dropped player's name. A third of the byte values are dropped, so each ASCII
// letter is dropped in at most one of its cases, and so is each pair of bytes 0x20 apart
// above 0x7F, which must not match.
TEST(PlayerPass, WithdrawsExactlyWhereTheNamesAreTheSameForEveryByte) {
  const auto name_with = [](char c, const std::string& middle) {
    return std::string(1, c) + middle + std::string(1, c);
  };
  scratch_directory dir;
  write_settings(dir, 3);
  std::vector<player> players;
  std::vector<std::string> dropped;
  for (int c = 1; c < 256; ++c) {
    const std::string name = name_with(char(c), "-kestrel of the Fens-");
    players.push_back(make_player(name, c % 3 == 0 ? -9 : 1, unsigned(c)));
    if (c % 3 == 0) dropped.push_back(name);
  }
  dir.write("PLAYER.DAT", file_of(players));
  std::vector<challenge> challenges, left;
  for (int c = 1; c < 256; ++c) {
    const challenge tc =
        make_challenge("Nobody", name_with(char(c), "-KESTREL of THE fens-"), 0, unsigned(c));
    challenges.push_back(tc);
    const bool withdrawn = std::any_of(dropped.begin(), dropped.end(), [&](const std::string& d) {
      return same_ignoring_ascii_case(tc.text(challenge_fields::ee), d);
    });
    if (!withdrawn) left.push_back(aged(tc, challenge_fields::age, 1));
  }
  dir.write("VKCHAL.DAT", file_of(challenges));
  ASSERT_EQ(run_vkmaint(dir).status, 0);
  EXPECT_EQ(dir.read("VKCHAL.DAT"), file_of(left));
  // The 85 dropped, and the other case of the 17 letters dropped in one case only.
  EXPECT_EQ(left.size(), 255u - 85u - 17u);
}

// A challenge naming the dropped player on both sides is withdrawn once, in its own place:
// the file keeps its length and every other byte, and the next complete run removes it.
TEST(PlayerPass, ARecordNamingTheDroppedPlayerTwiceIsWithdrawnOnce) {
  using challenge_fields::age;
  scratch_directory dir;
  write_settings(dir, 3);
  const player stays = make_player("Stays", 1, 2);
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Gone", -9, 1), stays}));
  const std::vector<challenge> challenges{make_challenge("Stays", "Other", 0, 1),
                                          make_challenge("GONE", "gone", 0, 2),
                                          make_challenge("Other", "Stays", 1, 3)};
  dir.write("VKCHAL.DAT", file_of(challenges));
  // NEW.DAT cannot be made, so the first run stops right after the withdrawal.
  dir.write("NEW.DAT", "old scratch");
  dir.write_protect("NEW.DAT");
  EXPECT_EQ(run_vkmaint(dir).status, 1);
  EXPECT_EQ(dir.read("VKCHAL.DAT"),
            file_of(std::vector{challenges[0], aged(challenges[1], age, -1), challenges[2]}));

  // Windows deletes no read-only file: the attribute goes first.
  std::filesystem::permissions(dir.file("NEW.DAT"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ASSERT_TRUE(std::filesystem::remove(dir.file("NEW.DAT")));
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output,
            "No winnings have been made yet.\n"
            "No bets have been made yet.\n"
            "There are no messages to check.\n");
  EXPECT_EQ(dir.read("PLAYER.DAT"), file_of(std::vector{kept(stays, 1, 0)}));
  EXPECT_EQ(dir.read("VKCHAL.DAT"),
            file_of(std::vector{aged(challenges[0], age, 1), aged(challenges[2], age, 2)}));
}

// Names as long as a challenge's name fields hold: 41 characters with the terminator in the
// field's last byte, or 42 with none (damaged data; a player's name field is wider). Each
// matches the dropped player of that name, as challenger or as challenged, and never a
// player whose name only begins with it.
TEST(PlayerPass, NamesThatFillAChallengeNameFieldMatchWhole) {
  using challenge_fields::age;
  scratch_directory dir;
  write_settings(dir, 3);
  const std::string name41 = "Sir Aldebrand of the Black Fen, the Tall.";
  const std::string name42 = "Dame Winifred of Hollowmere, Keeper of Ash";
  const std::string name43 = "Lord Osric the Unready of Ludmarsh, the 3rd";
  ASSERT_EQ(name41.size(), 41u);
  ASSERT_EQ(name42.size(), 42u);
  ASSERT_EQ(name43.size(), 43u);
  // The dropped first: the run stops at the first player who stays (NEW.DAT below).
  dir.write("PLAYER.DAT",
            file_of(std::vector{make_player(name41, -9, 1), make_player(name42, -9, 2),
                                make_player(name43, -9, 3), make_player("Stays", 1, 4)}));
  const std::string upper41 = in_ascii_upper(name41);
  const std::vector<challenge> challenges{
      make_challenge(upper41, "Someone", 0, 1),                // 41 and terminator: withdrawn
      make_challenge("Someone", name41, 0, 2),                 // withdrawn
      make_challenge(name42, "Someone", 0, 3),                 // 42, no terminator: withdrawn
      make_challenge("Someone", name42, 0, 4),                 // withdrawn
      make_challenge(name43.substr(0, 42), "Someone", 0, 5),   // begins a longer name: stays
      make_challenge("Someone", name42.substr(0, 41), 0, 6)};  // begins a longer name: stays
  ASSERT_EQ(challenges[0].bytes[41], 0);
  ASSERT_EQ(challenges[2].bytes[41], name42.back());
  ASSERT_EQ(challenges[3].text(challenge_fields::ee), name42);
  dir.write("VKCHAL.DAT", file_of(challenges));
  dir.write("NEW.DAT", "old scratch");
  dir.write_protect("NEW.DAT");

  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.output, "Error: could not open NEW.DAT file.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("VKCHAL.DAT"),
            file_of(std::vector{aged(challenges[0], age, -1), aged(challenges[1], age, -1),
                                aged(challenges[2], age, -1), aged(challenges[3], age, -1),
                                challenges[4], challenges[5]}));
}

// The dropped players' names match the challenges' names as the game compares them, each
// case a set of dropped players and of challenge names, each name withdrawn or not.
TEST(PlayerPass, DroppedNamesMatchOnlyAsTheGameComparesThem) {
  using challenge_fields::age;
  const struct {
    const char* name;
    std::vector<player> dropped;
    bool name_is_challenger;  // where the name stands in the challenge; the other is "Someone"
    std::vector<std::pair<std::string, bool>> names;  // and whether it is withdrawn
  } cases[] = {
      // Only the 26 ASCII letters match in either case: the bytes next to them ('@', '[',
      // '`', '{'), 0x7F and the code page 437 letters above 0x80 match only themselves.
      {"only_ascii_letters_in_either_case",
       {make_player("Az@[`{\x7f~", -9, 1), make_player("\xc1\xdaZ\x80\x9a", -9, 2)},
       true,
       {{"aZ@[`{\x7f~", true},
        {"AZ@[`{\x7f~", true},
        {"Az`[`{\x7f~", false},
        {"Az@{`{\x7f~", false},
        {"Az@[@{\x7f~", false},
        {"Az@[`[\x7f~", false},
        {"Az@[`{\x5f~", false},
        {"Az@[`{\x7f^", false},
        {"\xc1\xdaz\x80\x9a", true},
        {"\xe1\xdaZ\x80\x9a", false},
        {"\xc1\xfaZ\x80\x9a", false},
        {"\xc1\xdaZ\xa0\x9a", false},
        {"\xc1\xdaZ\x80\xba", false}}},
      // The dropped names are kept one right after another, each in as many eight-byte words
      // as it takes: a name matches one of them whole, never two neighbours together, nor a
      // part of one, nor one that only shares its first words.
      {"names_kept_side_by_side_only_whole",
       {make_player("Abcdefgh", -9, 1), make_player("Ijklmnop", -9, 2), make_player("Qrst", -9, 3),
        make_player("Abcdefghijklmno", -9, 4)},
       false,
       {{"abcdefghIJKLMNOP", false},  // two neighbours together
        {"ijklmnopQrst", false},      // and two of other lengths
        {"Abcdefg", false},           // a part of one
        {"Abcdefghijklmn", false},    // its first words and more, not all of it
        {"Abcdefghijklmnop", false},  // all of it and more
        {"ABCDEFGHIJKLMNO", true},
        {"qrst", true},
        {"iJKLMNOP", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    write_settings(dir, 3);
    // The dropped first: the run stops at the first player who stays (NEW.DAT below).
    std::vector<player> players = c.dropped;
    players.push_back(make_player("Stays", 1, unsigned(players.size() + 1)));
    dir.write("PLAYER.DAT", file_of(players));
    std::vector<challenge> before, after;
    for (const auto& [name, withdrawn] : c.names) {
      const challenge ch = c.name_is_challenger
                               ? make_challenge(name, "Someone", 1, unsigned(before.size()))
                               : make_challenge("Someone", name, 1, unsigned(before.size()));
      before.push_back(ch);
      after.push_back(withdrawn ? aged(ch, age, -1) : ch);
    }
    dir.write("VKCHAL.DAT", file_of(before));
    dir.write("NEW.DAT", "old scratch");
    dir.write_protect("NEW.DAT");

    EXPECT_EQ(run_vkmaint(dir).status, 1);
    EXPECT_EQ(dir.read("VKCHAL.DAT"), file_of(after));
  }
}

TEST(PlayerPass, MissingChallengeFileDoesNotStopADrop) {
  scratch_directory dir;
  write_settings(dir, 0);
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Gone", 0), make_player("Stays", 1)}));
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, no_event_files);
  EXPECT_EQ(records_of<player>(*dir.read("PLAYER.DAT")).size(), 1u);
}

TEST(PlayerPass, UnopenablePlayerFileEndsTheRunWithNothingChanged) {
  for (const bool exists : {false, true}) {
    scratch_directory dir;
    write_settings(dir, 3);
    if (exists) {
      dir.write("PLAYER.DAT", file_of(std::vector{make_player("Gone", -9)}));
      dir.write_protect("PLAYER.DAT");
    }
    dir.write("VKCHAL.DAT", file_of(std::vector{make_challenge("Gone", "X", 0)}));
    dir.write("VKLOG.DAT", "today");
    const auto before = dir.snapshot();
    const std::string refusal =
        open_refusal(dir.files(), "PLAYER.DAT", platform::open_mode::update);
    const program_result r = run_vkmaint(dir);
    EXPECT_EQ(r.output, "Error: Could not open PLAYER.DAT file.\n");
    EXPECT_TRUE(is_reason(r.error, "VKMAINT", "PLAYER.DAT", refusal));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.snapshot(), before);
  }
}

TEST(PlayerPass, ADirectoryNamedNewDatEndsTheRun) {
  scratch_directory dir;
  write_settings(dir, 3);
  dir.write("PLAYER.DAT", file_of(std::vector{make_player("Stays", 1)}));
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("NEW.DAT")));
  const bytes before = *dir.read("PLAYER.DAT");
  const std::string refusal = open_refusal(dir.files(), "NEW.DAT", platform::open_mode::write);
  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.output, "Error: could not open NEW.DAT file.\n");
  EXPECT_TRUE(is_reason(r.error, "VKMAINT", "NEW.DAT", refusal));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("PLAYER.DAT"), before);
}

// A full disk or a bad sector while NEW.DAT is written must never cost a player.
TEST(PlayerPass, FailedWritesOfNewDatLeaveThePlayerFileAlone) {
  for (const file_operation op :
       {file_operation::write, file_operation::sync, file_operation::close}) {
    scratch_directory dir;
    write_settings(dir, 3);
    dir.write("PLAYER.DAT", file_of(std::vector{make_player("A", 1, 1), make_player("B", 1, 2)}));
    dir.write("VKLOG.DAT", "today");
    const bytes before = *dir.read("PLAYER.DAT");
    failing_file_system fs(dir.files(), "NEW.DAT", op, op == file_operation::write ? 2 : 1);
    std::ostringstream out, err;
    EXPECT_EQ(run_maintenance(fs, out, err), 1);
    EXPECT_EQ(out.str(), "Error: Could not write NEW.DAT file.\n");
    EXPECT_EQ(err.str(), "VKMAINT: NEW.DAT: " +
                             std::make_error_code(std::errc::no_space_on_device).message() + "\n");
    EXPECT_EQ(dir.read("PLAYER.DAT"), before);
    EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  }
}

TEST(PlayerPass, ReadErrorOfThePlayerFileIsNoEndOfFile) {
  scratch_directory dir;
  write_settings(dir, 3);
  std::vector<player> many(200, make_player("Many", 1));
  dir.write("PLAYER.DAT", file_of(many));
  const bytes before = *dir.read("PLAYER.DAT");
  failing_file_system fs(dir.files(), "PLAYER.DAT", file_operation::read, 2);
  std::ostringstream out, err;
  EXPECT_EQ(run_maintenance(fs, out, err), 1);
  EXPECT_EQ(out.str(), "Error: Could not read PLAYER.DAT file.\n");
  EXPECT_EQ(err.str(),
            "VKMAINT: PLAYER.DAT: " + std::make_error_code(std::errc::io_error).message() + "\n");
  EXPECT_EQ(dir.read("PLAYER.DAT"), before);
}

}  // namespace
}  // namespace vk::maint
