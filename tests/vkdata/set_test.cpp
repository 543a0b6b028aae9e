/*
 * Tests vkdata's set command, which changes single fields of a record file or values of the text
 * file VKGAME.DAT. Each test writes a file of known bytes, runs the command and compares the
 * status, the message and the whole resulting file. A refusal has to leave the file's bytes as
 * they were. Record files are patched in place at fixed offsets, whereas the settings are written
 * out anew, so the two kinds have different expectations for bytes nobody asked to change.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

// The result is dereferenced without a check, so the tests rely on "player" being a known record
// type.
const data::record_type& player_type() {
  return *data::find_record_type("player");
}

TEST(Set, ChangesTheNamedFieldsOfOneRecordAndNoOtherByte) {
  // The four bytes behind the third record are no whole record and have to survive the change too.
  std::string records = arbitrary_records(player_type(), 3) + "tail";
  const std::size_t second = record;
  // The numbers are little-endian: FD FF is 0xFFFD, which is -3 as a signed 16-bit value.
  records.replace(second + 828, 2, "\xfd\xff", 2);  // last_on -3
  // The zero byte is written along with the name, as the arbitrary bytes behind it would otherwise
  // read as part of it. The explicit length keeps that zero in the string.
  records.replace(second + 42, 6, std::string("Alice\0", 6));
  // The texts of tome lie 25 bytes apart, so tome[3] starts at 426 + 75 = 501 in the record. Byte
  // 0x94 is ö in code page 437, which the message has to show as UTF-8.
  records.replace(second + 426 + 3 * 25, 5, std::string("Sl\x94p\0", 5));
  records.replace(second + 223, 4, "\x10\x00\x00\x00", 4);  // experience 16
  const std::string before = records;
  scratch_directory game;
  game.write("PLAYER.DAT", before);

  const tool_result set = run_vkdata(game, {"set", "PLAYER.DAT", "2", "last_on=0", "pc_name=Bob",
                                            "tome[3]=Heal", "experience=+70000"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out,
            "PLAYER.DAT: record 2: last_on -3 -> 0, pc_name \"Alice\" -> \"Bob\", tome[3] "
            "\"Sl\u00f6p\" -> \"Heal\", experience 16 -> 70000\n");

  std::string expected = before;
  const std::size_t at = record;  // record 2 starts behind the first
  expected.replace(at + 828, 2, std::string(2, '\0'));
  // Only the new name and its zero byte are written. Of the old "Alice" the e and the zero behind
  // it stay, so the bytes become B o b 0 e 0; clearing the rest of the field would fail the
  // comparison.
  expected.replace(at + 42, 4, std::string("Bob\0", 4));
  expected.replace(at + 426 + 3 * 25, 5, std::string("Heal\0", 5));
  // 70000 is 0x00011170, stored with the lowest byte first as 70 11 01 00. The plus sign in the
  // argument is accepted and adds nothing to the old 16.
  expected.replace(at + 223, 4, "\x70\x11\x01\x00", 4);
  EXPECT_EQ(game.read("PLAYER.DAT"), expected);
  EXPECT_EQ(game.snapshot().size(), 1u) << "no scratch file stays behind";

  // Setting a value the field already holds is a success with a message of its own, not an error.
  const tool_result again = run_vkdata(game, {"set", "PLAYER.DAT", "2", "last_on=0"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "PLAYER.DAT: record 2: unchanged: every field already holds its value\n");
  EXPECT_EQ(game.read("PLAYER.DAT"), expected);
}

struct refused_case {
  std::vector<std::string> arguments;  // after "set PLAYER.DAT"
  std::string message;                 // the first line on standard error
};

TEST(Set, RefusesWhatDoesNotFitAndWritesNothing) {
  // The numbers probe both sides of the limits: 40000 lies above the signed 16-bit maximum of
  // 32767, and -1 below an unsigned field. The 20-digit value does not fit even in 64 bits, so it
  // must be caught as out of range and not wrap to something that fits.
  const std::vector<refused_case> cases{
      {{"4", "last_on=0"},
       "vkdata: PLAYER.DAT has 3 whole records, numbered from 1: there is no record 4"},
      {{"1", "last_on=40000"},
       "vkdata: PLAYER.DAT: record 1: last_on: 40000 is out of range: the field holds -32768 to "
       "32767"},
      {{"1", "rooms_won=-1"},
       "vkdata: PLAYER.DAT: record 1: rooms_won: -1 is out of range: the field holds 0 to "
       "4294967295"},
      {{"1", "gold_on_hand=99999999999999999999"},
       "vkdata: PLAYER.DAT: record 1: gold_on_hand: 99999999999999999999 is out of range: the "
       "field holds 0 to 4294967295"},
      {{"1", "level=7x"},
       "vkdata: PLAYER.DAT: record 1: level: \"7x\" is not a whole number (-32768 to 32767)"},
      {{"1", "level="},
       "vkdata: PLAYER.DAT: record 1: level: \"\" is not a whole number (-32768 to 32767)"},
      {{"2", "pc_name=Olaf ☃"},
       "vkdata: PLAYER.DAT: record 2: pc_name: cannot be written in code page 437: code page 437 "
       "has no \"☃\" (U+2603)"},
      {{"2", "weapon=" + std::string(31, 'w')},
       "vkdata: PLAYER.DAT: record 2: weapon: too long: 31 characters, the field holds at most 30"},
      {{"3", "lvl=1"},
       "vkdata: PLAYER.DAT: record 3: lvl: is no field of a player record; " +
           player_fields_listed},
      {{"3", "tome=Sleep"},
       "vkdata: PLAYER.DAT: record 3: tome: holds 11 texts: set one of them as tome[0] to "
       "tome[10]"},
      {{"3", "tome[11]=Sleep"},
       "vkdata: PLAYER.DAT: record 3: tome[11]: tome holds texts [0] to [10]"},
      {{"3", "level[0]=1"}, "vkdata: PLAYER.DAT: record 3: level: holds one value, not a list"},
      {{"3", "last_on"},
       "vkdata: PLAYER.DAT: record 3: \"last_on\": write FIELD=VALUE, for example last_on=0"},
      {{"0", "last_on=0"}, "vkdata: \"0\" is no record number: records are numbered from 1"},
      {{"third", "last_on=0"},
       "vkdata: \"third\" is no record number: records are numbered from 1"},
      {{"99999999999999999999999", "last_on=0"},
       "vkdata: \"99999999999999999999999\" is no record number: records are numbered from 1"},
      {{"1"}, "vkdata: which field to change is missing: write FIELD=VALUE after N"},
      // One bad value spoils the good ones beside it.
      {{"3", "last_on=0", "level=-40000"},
       "vkdata: PLAYER.DAT: record 3: level: -40000 is out of range: the field holds -32768 to "
       "32767"},
  };
  const std::string before = arbitrary_records(player_type(), 3);
  for (const refused_case& c : cases) {
    // A new directory for each case keeps one case's result from reaching the next.
    scratch_directory game;
    game.write("PLAYER.DAT", before);
    std::vector<std::string> arguments{"set", "PLAYER.DAT"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const tool_result set = run_vkdata(game, arguments);
    EXPECT_EQ(set.status, 2) << c.message;
    // Only the first line is compared, so further lines of help may follow it. at() throws if
    // standard error is empty, which fails the test.
    EXPECT_EQ(lines_of(set.err).at(0), c.message);
    EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"PLAYER.DAT", before}}))
        << c.message;
  }
}

// The bytes must stay the same and no second file may be left in the directory.
TEST(Set, LeavesAWriteProtectedFileAsItWas) {
  const std::string before = arbitrary_records(player_type(), 1);
  scratch_directory game;
  game.write("PLAYER.DAT", before);
  game.write_protect("PLAYER.DAT");
  const tool_result set = run_vkdata(game, {"set", "PLAYER.DAT", "1", "last_on=0"});
  EXPECT_EQ(set.status, 2);
  EXPECT_EQ(set.err, "vkdata: PLAYER.DAT is write-protected; it is unchanged\n");
  EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"PLAYER.DAT", before}}));
}

// VKGAME.DAT is written anew as text with CR LF, its other values as the maintenance run reads
// them now, whatever followed them.
TEST(Set, WritesTheSettingsAnewWithinSixteenBits) {
  // In "beyond_16_bits_and_trailing_bytes" the old 99999 is reported as 99999 - 131072 = -31073,
  // the note behind it is gone afterwards, and of two assignments to max_days the last one counts.
  // "3 30" lacks its third value: giving all three replaces the file, while giving one is refused,
  // as the others cannot be read from it.
  const struct {
    const char* name;
    std::string before;
    std::vector<std::string> assignments;
    int status;
    std::string after;  // the file afterwards
    std::string said;   // on standard output, or the first line on standard error
  } cases[] = {
      {"max_days",
       "3\r\n30\r\n14\r\n",
       {"max_days=21"},
       0,
       "3\r\n30\r\n21\r\n",
       "VKGAME.DAT: max_days 14 -> 21"},
      {"beyond_16_bits_and_trailing_bytes",
       "3 +030 99999 a note\x1a",
       {"max_days=-1", "max_days=7"},
       0,
       "3\r\n30\r\n7\r\n",
       "VKGAME.DAT: max_days -31073 -> 7"},
      {"every_value",
       "1\n2\n3\n",
       {"sessions_per_day=4", "time_per_session=+60"},
       0,
       "4\r\n60\r\n3\r\n",
       "VKGAME.DAT: sessions_per_day 1 -> 4, time_per_session 2 -> 60"},
      {"as_it_was",
       "3\n30\n14",
       {"max_days=14"},
       0,
       "3\r\n30\r\n14\r\n",
       "VKGAME.DAT: written anew, every value as it was"},
      {"all_three_of_a_rejected_file",
       "3 30",
       {"sessions_per_day=3", "time_per_session=30", "max_days=14"},
       0,
       "3\r\n30\r\n14\r\n",
       "VKGAME.DAT: sessions_per_day (unreadable) -> 3, time_per_session (unreadable) -> 30, "
       "max_days (unreadable) -> 14"},
      {"too_high",
       "3\r\n30\r\n14\r\n",
       {"max_days=32768"},
       2,
       "3\r\n30\r\n14\r\n",
       "vkdata: VKGAME.DAT: max_days: 32768 is out of range: the value holds -32768 to 32767"},
      {"too_low",
       "3\r\n30\r\n14\r\n",
       {"max_days=-99999999999999999999"},
       2,
       "3\r\n30\r\n14\r\n",
       "vkdata: VKGAME.DAT: max_days: -99999999999999999999 is out of range: the value holds "
       "-32768 to 32767"},
      {"not_a_number",
       "3\r\n30\r\n14\r\n",
       {"max_days=1e3"},
       2,
       "3\r\n30\r\n14\r\n",
       "vkdata: VKGAME.DAT: max_days: \"1e3\" is not a whole number (-32768 to 32767)"},
      {"unknown_value",
       "3\r\n30\r\n14\r\n",
       {"maxdays=21"},
       2,
       "3\r\n30\r\n14\r\n",
       "vkdata: VKGAME.DAT: maxdays: is no value of the settings; they are sessions_per_day, "
       "time_per_session and max_days"},
      {"a_record_number",
       "3\r\n30\r\n14\r\n",
       {"1", "max_days=21"},
       2,
       "3\r\n30\r\n14\r\n",
       "vkdata: VKGAME.DAT: \"1\": write NAME=VALUE, for example max_days=21"},
      {"one_of_a_rejected_file",
       "3 30",
       {"max_days=14"},
       2,
       "3 30",
       "vkdata: VKGAME.DAT: the maintenance run rejects it (Error: Could not read max days from "
       "vkgame.dat file!): give all three of sessions_per_day, time_per_session and max_days"},
  };
  for (const auto& c : cases) {
    scratch_directory game;
    game.write("VKGAME.DAT", c.before);
    std::vector<std::string> arguments{"set", "VKGAME.DAT"};
    arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
    const tool_result set = run_vkdata(game, arguments);
    EXPECT_EQ(set.status, c.status) << c.name << "\n" << set.err;
    // On success the whole of standard output has to match, line feed included. On a refusal it is
    // the first line of standard error, which lines_of gives without its end.
    EXPECT_EQ(c.status == 0 ? set.out : lines_of(set.err).at(0),
              c.status == 0 ? c.said + "\n" : c.said)
        << c.name;
    // This also covers "as_it_was", where no value changes but the line ends become CR LF.
    EXPECT_EQ(game.snapshot(),
              (std::vector<std::pair<std::string, bytes>>{{"VKGAME.DAT", c.after}}))
        << c.name;
  }

  // As VKMAINT reads it: a player away 20 days stays with max_days 21.
  scratch_directory game;
  game.write("VKGAME.DAT", "3\r\n30\r\n14\r\n");
  std::string pc(record, '\0');
  pc[123] = 1;
  // Stores -20 as a little-endian 16-bit number in last_on at offset 828: the bytes EC FF make
  // 0xFFEC.
  pc[828] = static_cast<char>(-20);
  pc[829] = static_cast<char>(0xFF);
  game.write("PLAYER.DAT", pc);
  ASSERT_EQ(run_vkdata(game, {"set", "VKGAME.DAT", "max_days=21"}).status, 0);
  EXPECT_EQ(run_vkmaint(game).status, 0);
  // One record's length left after the run means that the player was kept.
  EXPECT_EQ(game.read("PLAYER.DAT").value_or("").size(), std::size_t(record));

  // Protected only now, after the first set has written its 21; the refused 7 must leave that
  // value in place.
  game.write_protect("VKGAME.DAT");
  const tool_result protected_file = run_vkdata(game, {"set", "VKGAME.DAT", "max_days=7"});
  EXPECT_EQ(protected_file.status, 2);
  EXPECT_EQ(protected_file.err, "vkdata: VKGAME.DAT is write-protected; it is unchanged\n");
  EXPECT_EQ(game.read("VKGAME.DAT"), "3\r\n30\r\n21\r\n");
}

}  // namespace
}  // namespace vk::test
