#include <gtest/gtest.h>

#include "base64.hpp"
#include "cp437.hpp"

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

TEST(Cp437, EveryByteBarTheTerminatorHasOneCharacterAndComesBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string text = cp437_to_utf8(all);
  const cp437_encoding back = utf8_to_cp437(text);
  ASSERT_TRUE(back.ok) << back.why;
  EXPECT_EQ(back.bytes, all);

  EXPECT_EQ(cp437_to_utf8("Bj\x94rn"), "Björn");
  EXPECT_EQ(cp437_to_utf8("\xc9\xcd\xbb"), "╔═╗");
  EXPECT_EQ(cp437_to_utf8("\x01\x1b"), "\x01\x1b");
}

TEST(Cp437, NamesTheCharacterItCannotHold) {
  EXPECT_EQ(utf8_to_cp437("Cédric").bytes,
            "C\x82"
            "dric");
  const cp437_encoding snowman = utf8_to_cp437("Olaf ☃");
  EXPECT_FALSE(snowman.ok);
  EXPECT_NE(snowman.why.find("U+2603"), std::string::npos) << snowman.why;
  EXPECT_NE(utf8_to_cp437("\xc3").why.find("not valid UTF-8"), std::string::npos);
  EXPECT_NE(utf8_to_cp437("a\xff"
                          "b")
                .why.find("not valid UTF-8"),
            std::string::npos);
}

TEST(Cp437, ShowsControlBytesInCaretNotation) {
  EXPECT_EQ(cp437_to_printable("Al\x1b[31m\x94\x7f"), "Al^[[31mö^?");
}

}  // namespace
}  // namespace vk::data
