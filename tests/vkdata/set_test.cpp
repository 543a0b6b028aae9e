#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

const data::record_type& player_type() {
  return *data::find_record_type("player");
}

TEST(Set, ChangesTheNamedFieldsOfOneRecordAndNoOtherByte) {
  const std::string before = arbitrary_records(player_type(), 3) + "tail";
  scratch_directory game;
  game.write("PLAYER.DAT", before);

  const tool_result set = run_vkdata(game, {"set", "PLAYER.DAT", "2", "last_on=0", "pc_name=Bob",
                                            "tome[3]=Heal", "experience=+70000"});
  ASSERT_EQ(set.status, 0) << set.err;

  std::string expected = before;
  const std::size_t at = record;  // record 2 starts behind the first
  expected.replace(at + 828, 2, std::string(2, '\0'));
  expected.replace(at + 42, 4, std::string("Bob\0", 4));
  expected.replace(at + 426 + 3 * 25, 5, std::string("Heal\0", 5));
  expected.replace(at + 223, 4, "\x70\x11\x01\x00", 4);
  EXPECT_EQ(game.read("PLAYER.DAT"), expected);
  EXPECT_EQ(game.snapshot().size(), 1u) << "no scratch file stays behind";
}

const std::string player_fields_listed =
    "its fields are bbs_name, pc_name, number, class, strength, speed, attack, intelligence, "
    "defend, level, hit_points, max_hit_points, gold_on_hand, gold_in_bank, attacks, weapon, "
    "max_damage, min_damage, armor_class, armor_type, experience, vials, rooms_won, shield, "
    "nicks, dents, thbonus, weapon_bonus, weapon_thbonus, poisoned, poison_damage, slot, "
    "slots, tome, scrolls, page, last_on, dungeon and make_vial";

struct refused_case {
  std::vector<std::string> arguments;  // after "set PLAYER.DAT"
  std::string message;                 // the first line on standard error
};

TEST(Set, RefusesWhatDoesNotFitAndWritesNothing) {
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
      // One bad value spoils the good ones beside it.
      {{"3", "last_on=0", "level=-40000"},
       "vkdata: PLAYER.DAT: record 3: level: -40000 is out of range: the field holds -32768 to "
       "32767"},
  };
  const std::string before = arbitrary_records(player_type(), 3);
  for (const refused_case& c : cases) {
    scratch_directory game;
    game.write("PLAYER.DAT", before);
    std::vector<std::string> arguments{"set", "PLAYER.DAT"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const tool_result set = run_vkdata(game, arguments);
    EXPECT_EQ(set.status, 2) << c.message;
    EXPECT_EQ(lines_of(set.err).at(0), c.message);
    EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"PLAYER.DAT", before}}))
        << c.message;
  }
}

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

}  // namespace
}  // namespace vk::test
