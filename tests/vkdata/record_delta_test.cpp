#include "lib/record_delta.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vk::data {
namespace {

using bytes = std::vector<unsigned char>;

constexpr record_shape shape{20, 4};  // 20-byte records, their days at bytes 4 and 5

bytes random_records(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  bytes b(count * shape.size);
  for (unsigned char& c : b) c = static_cast<unsigned char>(random());
  return b;
}

// Each record a day older, as a night leaves it.
void age(bytes& b) {
  for (std::size_t at = shape.days_at; at + 1 < b.size(); at += shape.size) ++b[at];
}

void drop(bytes& b, std::size_t record) {
  b.erase(b.begin() + long(record * shape.size), b.begin() + long((record + 1) * shape.size));
}

struct change_case {
  const char* what;
  std::function<void(bytes&)> change;
  std::size_t most_per_record;  // bytes the changes may take for each record of the base
};

class record_delta : public ::testing::TestWithParam<change_case> {};

TEST_P(record_delta, gives_back_the_file_in_few_bytes) {
  const bytes base = random_records(500, 7);
  bytes now = base;
  GetParam().change(now);
  const auto changes = encode_changes(base, now, shape, SIZE_MAX);
  ASSERT_TRUE(changes);
  EXPECT_LE(changes->size(), 64 + 500 * GetParam().most_per_record) << GetParam().what;
  std::string why;
  const auto made = apply_changes(base, *changes, &why);
  ASSERT_TRUE(made) << why;
  EXPECT_EQ(*made, now);
}

INSTANTIATE_TEST_SUITE_P(
    nights, record_delta,
    ::testing::Values(
        change_case{"unchanged", [](bytes&) {}, 1}, change_case{"aged", age, 5},
        change_case{"aged, every third dropped",
                    [](bytes& b) {
                      age(b);
                      for (std::size_t r = 499; r > 0; --r)
                        if (r % 3 == 0) drop(b, r);
                    },
                    6},
        change_case{"the first 100 dropped (past any look ahead)",
                    [](bytes& b) { b.erase(b.begin(), b.begin() + 100 * long(shape.size)); }, 1},
        change_case{"a player renumbered in many records",
                    [](bytes& b) {
                      for (std::size_t at = 10; at < b.size(); at += shape.size) b[at] ^= 0x5a;
                    },
                    6},
        change_case{"records appended and a partial last one",
                    [](bytes& b) {
                      const bytes more = random_records(50, 9);
                      b.insert(b.end(), more.begin(), more.end());
                      b.resize(b.size() - 7);
                    },
                    2 * shape.size / 10 + 1},
        change_case{"all dropped", [](bytes& b) { b.clear(); }, 1},
        change_case{"each record changed in half its bytes",
                    [](bytes& b) {
                      for (std::size_t at = 0; at < b.size(); at += 2) b[at] ^= 1;
                    },
                    shape.size + 1}),
    [](const ::testing::TestParamInfo<change_case>& param) {
      return "case_" + std::to_string(param.index);
    });

TEST(record_delta_limits, a_file_that_changed_too_much_is_kept_whole) {
  const bytes base = random_records(100, 1);
  const bytes now = random_records(100, 2);
  EXPECT_FALSE(encode_changes(base, now, shape, now.size() / 8));
  EXPECT_TRUE(encode_changes(base, now, shape, SIZE_MAX));
  EXPECT_FALSE(encode_changes(base, now, record_shape{0, 0}, SIZE_MAX));  // no records
}

TEST(record_delta_limits, changes_that_are_damaged_or_for_another_base_give_nothing) {
  const bytes base = random_records(200, 3);
  bytes now = base;
  age(now);
  drop(now, 50);
  const bytes changes = *encode_changes(base, now, shape, SIZE_MAX);
  std::string why;
  bytes other = base;
  other.resize(other.size() - shape.size);
  EXPECT_FALSE(apply_changes(other, changes, &why));
  EXPECT_EQ(why, "it was made against another copy of the file");
  EXPECT_FALSE(apply_changes(base, bytes(changes.begin(), changes.end() - 1), &why));
  bytes longer = changes;
  longer.push_back(0);
  EXPECT_FALSE(apply_changes(base, longer, &why));
  // Every single byte changed, and every cut: never a crash, never the file
  for (std::size_t at = 0; at < changes.size(); ++at) {
    for (const unsigned flip : {0x01u, 0x80u, 0xffu}) {
      bytes damaged = changes;
      damaged[at] = static_cast<unsigned char>(damaged[at] ^ flip);
      const auto made = apply_changes(base, damaged, &why);
      if (made) {
        EXPECT_NE(*made, now) << "byte " << at;  // a changed patch byte
      }
    }
    EXPECT_FALSE(apply_changes(base, bytes(changes.begin(), changes.begin() + long(at)), &why));
  }
}

}  // namespace
}  // namespace vk::data
