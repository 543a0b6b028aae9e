#include "vkmaint/dropped_names.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "records.hpp"

namespace vk::maint {
namespace {

// A challenge's name field holding `name`, its bytes behind it `filler` up to the end of the
// words read (the field's own and the next field's).
std::array<unsigned char, 48> field_of(const std::string& name, unsigned char filler = 0) {
  std::array<unsigned char, 48> field{};
  field.fill(filler);
  std::memcpy(field.data(), name.data(), name.size());
  if (name.size() < longest_challenge_name) field[name.size()] = 0;
  return field;
}

bool contains(const dropped_names& dropped, const std::string& name, unsigned char filler = 0xA5) {
  return dropped.contains(folded_name::of_field(field_of(name, filler).data()));
}

TEST(FoldedName, ChangesOnlyTheAsciiCapitalsOfAWord) {
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint64_t word = b * 0x0101010101010101ull;
    const unsigned char c = static_cast<unsigned char>(b);
    const unsigned char want = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
    EXPECT_EQ(folded_name::fold(word), want * 0x0101010101010101ull) << "byte " << b;
  }
}

// The name of a field ends at its first zero byte, or with the field; the bytes behind it
// are no part of it, whatever they are.
TEST(FoldedName, OfAFieldIsItsNameAloneFoldedAsFromText) {
  const std::string full(longest_challenge_name, 'Q');
  for (const std::string& name :
       {std::string(), std::string("Bo"), std::string("\xc4gir Z"), std::string(41, 'w'), full}) {
    const folded_name from_field = folded_name::of_field(field_of(name, 'X').data());
    const folded_name from_text(name);
    EXPECT_EQ(from_field.length, name.size()) << name;
    EXPECT_EQ(from_field.words, from_text.words) << name;
    EXPECT_EQ(from_field.hash(), from_text.hash()) << name;
  }
}

// As the game compares names: ASCII letters in either case, every other byte only itself;
// a name dropped twice is found once and costs one slot; names longer than a challenge can
// hold are counted but never found.
TEST(DroppedNames, FindsTheNamesDroppedAsTheGameComparesThem) {
  dropped_names dropped;
  EXPECT_TRUE(dropped.empty());
  dropped.add(std::string(longest_challenge_name + 1, 'L'));
  EXPECT_FALSE(dropped.empty());  // a player was dropped, whatever its name
  for (const char* name : {"Dropped \xc4gir", "Bo", "bo", "Eve"}) dropped.add(name);
  dropped.add(std::string(longest_challenge_name, 'm'));
  dropped.index();

  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {"Dropped \xc4gir", true},
      {"DROPPED \xc4GIR", true},
      {"dropped \xe4gir", false},  // bytes 0x20 apart above 0x7F are two letters
      {"BO", true},
      {"eve", true},
      {"Ev", false},
      {"Even", false},
      {"", false},
      {std::string(longest_challenge_name, 'M'), true},
      {std::string(longest_challenge_name - 1, 'm'), false},
      {std::string(longest_challenge_name, 'L'), false},
      {"Someone", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains(dropped, c.name), c.found) << c.name;
}

// Names added after an index are found once indexed again; an index grows as it fills.
TEST(DroppedNames, IndexesNamesAddedAfterAnIndexAndGrows) {
  dropped_names dropped;
  dropped.index();
  EXPECT_FALSE(contains(dropped, "First"));
  dropped.add("First");
  dropped.index();
  EXPECT_TRUE(contains(dropped, "first"));
  std::vector<std::string> names;
  names.reserve(5000);
  for (int i = 0; i < 5000; ++i) names.push_back("Player " + std::to_string(i));
  for (const std::string& n : names) dropped.add(n);
  EXPECT_FALSE(contains(dropped, "Player 17"));  // not indexed yet
  dropped.index();
  for (const std::string& n : names) ASSERT_TRUE(contains(dropped, n)) << n;
  EXPECT_TRUE(contains(dropped, "FIRST"));
  EXPECT_FALSE(contains(dropped, "Player 5000"));
}

}  // namespace
}  // namespace vk::maint
