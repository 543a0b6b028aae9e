#include "platform/text_stream.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/case_name.hpp"
#include "support/game_dir.hpp"

namespace vk::platform {
namespace {

struct scan_case {
  const char* name;
  test::bytes content;
  std::vector<int> values;  // the values read before the first failure
  scan_result stop;         // how the read after them ended
};

void PrintTo(const scan_case& c, std::ostream* os) {
  *os << c.name;
}

class ScanInt16 : public testing::TestWithParam<scan_case> {};

TEST_P(ScanInt16, ReadsLikeFormattedInput) {
  const scan_case& c = GetParam();
  test::scratch_directory dir;
  dir.write("IN.TXT", c.content);
  std::unique_ptr<file> f;
  ASSERT_FALSE(dir.files().open("IN.TXT", open_mode::read, &f));
  text_reader in(*f);
  std::vector<int> values;
  std::int16_t v = 0;
  scan_result r;
  while ((r = scan_int16(in, &v)) == scan_result::value && values.size() < 10) values.push_back(v);
  EXPECT_EQ(values, c.values);
  EXPECT_EQ(r, c.stop);
}

using enum scan_result;
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanInt16,
    testing::Values(scan_case{"lines_crlf", "3\r\n30\r\n14\r\n", {3, 30, 14}, end_of_content},
                    scan_case{"one_line", "3 30 14", {3, 30, 14}, end_of_content},
                    scan_case{
                        "all_white_space", " \t\v\f3\n\n30\n\r14 ", {3, 30, 14}, end_of_content},
                    scan_case{"cr_inside_a_number", "1\r2", {12}, end_of_content},
                    scan_case{"empty", "", {}, end_of_content},
                    scan_case{"ctrl_z_ends_content", "3 30\x1a 14", {3, 30}, end_of_content},
                    scan_case{"unit_after_number", "3 30 14days", {3, 30, 14}, no_number},
                    scan_case{"comma", "3,30", {3}, no_number},
                    scan_case{"sign_begins_next_value", "3-30+14", {3, -30, 14}, end_of_content},
                    scan_case{"sign_then_blank", "3 - 30", {3}, no_number},
                    scan_case{"lone_sign_at_end", "3 +", {3}, no_number},
                    scan_case{"high_bytes_are_no_space",
                              "\xa0"
                              "3",
                              {},
                              no_number},
                    scan_case{"range_ends",
                              "32767 -32768 32768 65535 65536 -32769",
                              {32767, -32768, -32768, -1, 0, 32767},
                              end_of_content},
                    scan_case{"longer_than_32_bits",
                              "4294967297 -4294967298 99999999999999999999",
                              {1, -2, -1},
                              end_of_content},
                    scan_case{"leading_zeros", "0007 +0 -0", {7, 0, 0}, end_of_content}),
    test::case_name{});

TEST(TextWriter, PutsCrBeforeEveryLfAndNothingAtTheEnd) {
  test::scratch_directory dir;
  std::unique_ptr<file> f;
  ASSERT_FALSE(dir.files().open("OUT.TXT", open_mode::write, &f));
  text_writer out(*f);
  ASSERT_FALSE(out.write("a\nb\n\n"));
  ASSERT_FALSE(out.write("\x1b[0m\xcd"));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("OUT.TXT"), "a\r\nb\r\n\r\n\x1b[0m\xcd");
}

}  // namespace
}  // namespace vk::platform
