#include <gtest/gtest.h>

#include "lib/base64.hpp"
#include "lib/cp437.hpp"

namespace vk::data {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndDecodesThemBack) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
}

TEST(Base64, RejectsWhatIsNoPaddedBase64) {
  for (const char* text :
       {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zh==", "Zm9=", " Zm9v", "Zm-v"})
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

TEST(Cp437, EveryByteHasOneCharacterAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = cp437_to_utf8(all);
  const cp437_encoding back = utf8_to_cp437(text);
  ASSERT_TRUE(back.ok) << back.why;
  EXPECT_EQ(back.bytes, all);
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string character = cp437_to_utf8(one);
    EXPECT_EQ(utf8_to_cp437(character).bytes, one) << b;
    // No two bytes share a character.
    for (int other = 0; other < b; ++other)
      EXPECT_NE(cp437_to_utf8(std::string(1, static_cast<char>(other))), character) << b;
  }
}

TEST(Cp437, KnownCharacters) {
  const std::pair<std::string, std::string> known[] = {
      {std::string(1, '\0'), std::string(1, '\0')},
      {"\x01\x1b", "\x01\x1b"},  // control bytes are themselves, not pictures
      {"~\x7f", "~\x7f"},
      {"Bj\x94rn", "Björn"},
      {"\x80", "\u00c7"},
      {"\x9e", "\u20a7"},
      {"\xb0", "\u2591"},
      {"\xc9\xcd\xbb", "╔═╗"},
      {"\xdb", "\u2588"},
      {"\xe1", "\u00df"},
      {"\xe6", "\u00b5"},
      {"\xfe", "\u25a0"},
      {"\xff", "\u00a0"},
  };
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(cp437_to_utf8(bytes), text) << text;
    const cp437_encoding back = utf8_to_cp437(text);
    EXPECT_TRUE(back.ok) << back.why;
    EXPECT_EQ(back.bytes, bytes) << text;
  }
  // Invisible tag characters have no byte and are left out.
  EXPECT_EQ(utf8_to_cp437("a\U000E0041b\U000E007F").bytes, "ab");
}

TEST(Cp437, NamesTheCharacterItCannotHold) {
  EXPECT_EQ(utf8_to_cp437("Cédric").bytes,
            "C\x82"
            "dric");
  const std::pair<std::string, std::string> refused[] = {
      {"Olaf ☃", "code page 437 has no \"☃\" (U+2603)"},
      {"\u03b2", "code page 437 has no \"\u03b2\" (U+03B2)"},  // beta is not the sharp s
      {"\U0001F600 and more", "code page 437 has no \"\U0001F600\" (U+1F600)"},
      {"\xc3", "it is not valid UTF-8"},
      {"a\xff"
       "b",
       "it is not valid UTF-8"},
      {"\xe2\x96", "it is not valid UTF-8"},
      {"\xe2\x96x", "it is not valid UTF-8"},
      {"\x80", "it is not valid UTF-8"},
      {"\xc0\xaf", "it is not valid UTF-8"},
      // Well-formed in shape but overlong, a surrogate, beyond U+10FFFF: named as they read.
      {"\xe0\x80\xaf", "code page 437 has no \"\xe0\x80\xaf\" (U+002F)"},
      {"\xed\xa0\x80", "code page 437 has no \"\xed\xa0\x80\" (U+D800)"},
      {"\xf4\x90\x80\x80", "code page 437 has no \"\xf4\x90\x80\x80\" (U+110000)"},
  };
  for (const auto& [text, why] : refused) {
    const cp437_encoding encoded = utf8_to_cp437(text);
    EXPECT_FALSE(encoded.ok) << text;
    EXPECT_EQ(encoded.bytes, "") << text;
    EXPECT_EQ(encoded.why, why) << text;
  }
}

TEST(Cp437, ShowsControlBytesInCaretNotation) {
  EXPECT_EQ(cp437_to_printable("Al\x1b[31m\x94\x7f"), "Al^[[31mö^?");
}

}  // namespace
}  // namespace vk::data
