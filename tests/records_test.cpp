#include "records.hpp"

#include <gtest/gtest.h>

#include "support/game_dir.hpp"

namespace vk {
namespace {

using namespace player_fields;

TEST(Records, FieldsAreReadLittleEndianAtTheirOddOffsets) {
  player pc;
  // number = 0x04030201 at 123, class = -2 at 127, experience = 0xF1E2D3C4 at 223.
  pc.bytes[123] = 0x01, pc.bytes[124] = 0x02, pc.bytes[125] = 0x03, pc.bytes[126] = 0x04;
  pc.bytes[127] = 0xFE, pc.bytes[128] = 0xFF;
  pc.bytes[223] = 0xC4, pc.bytes[224] = 0xD3, pc.bytes[225] = 0xE2, pc.bytes[226] = 0xF1;
  pc.bytes[229] = 0xFF, pc.bytes[230] = 0xFF, pc.bytes[231] = 0xFF, pc.bytes[232] = 0xFF;
  pc.bytes[828] = 0x00, pc.bytes[829] = 0x80;
  EXPECT_EQ(pc.get(number), 0x04030201);
  EXPECT_EQ(pc.get(class_), -2);
  EXPECT_EQ(pc.get(experience), 0xF1E2D3C4u);
  EXPECT_EQ(pc.get(rooms_won), 0xFFFFFFFFu);
  EXPECT_EQ(pc.get(last_on), -32768);
}

TEST(Records, SettingAFieldChangesOnlyItsOwnBytes) {
  const player before = test::patterned<player>(3);
  player after = before;
  after.set(number, std::int32_t{-5});
  after.set(make_vial, std::int16_t{0});
  for (std::size_t i = 0; i < record; ++i) {
    if ((i >= 123 && i < 127) || i >= 832) continue;
    ASSERT_EQ(before.bytes[i], after.bytes[i]) << "byte " << i;
  }
  EXPECT_EQ(after.bytes[123], 0xFB);
  EXPECT_EQ(after.bytes[126], 0xFF);
  EXPECT_EQ(after.bytes[832], 0);
  EXPECT_EQ(after.bytes[833], 0);
}

TEST(Records, TextEndsAtItsTerminatorOrItsWidth) {
  challenge tc = test::patterned<challenge>(1);
  test::set_text(tc, challenge_fields::er, "Alice");
  EXPECT_EQ(tc.text(challenge_fields::er), "Alice");
  // No terminator at all: the whole field, and not a byte of the next.
  for (std::size_t i = 42; i < 84; ++i) tc.bytes[i] = 'x';
  EXPECT_EQ(tc.text(challenge_fields::ee), std::string(42, 'x'));

  player pc;
  test::set_text(pc, tome, "Fire", 10);
  EXPECT_EQ(pc.text(tome, 10), "Fire");
  EXPECT_EQ(pc.bytes[426 + 250], 'F');
}

TEST(Records, NamesAreTheSameIgnoringTheCaseOfAsciiLettersOnly) {
  struct name_case {
    std::string_view a, b;
    bool same;
  };
  const name_case cases[] = {
      {"Alice", "aLICE", true},
      {"AZaz", "azAZ", true},
      {"", "", true},
      {"Alice", "Alice ", false},       // the length counts
      {"\xc4gir", "\xe4gir", false},    // code page 437 letters match only themselves
      {"\xc1", "\xe1", false},          // nor do bytes 0x20 apart above 0x7F
      {"@[\\]^_", "`{|}~\x7f", false},  // the neighbours of the letters are no letters
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(same_ignoring_ascii_case(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_ignoring_ascii_case(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace vk
