#include "record_io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vk {
namespace {

// A file in memory whose reads deliver at most the next of a cycle of lengths, so that the
// records come cut at every kind of place; a read may also fail.
class chopped_file final : public platform::file {
 public:
  chopped_file(std::string content, std::vector<std::size_t> lengths)
      : content_(std::move(content)), lengths_(std::move(lengths)) {}

  std::size_t fail_at_read = 0;  // 1 for the first read; 0: none fails

  platform::read_result read(std::span<unsigned char> buffer) override {
    if (++reads_ == fail_at_read) return {0, std::make_error_code(std::errc::io_error)};
    const std::size_t n = std::min(
        {buffer.size(), content_.size() - position_, lengths_[(reads_ - 1) % lengths_.size()]});
    std::copy_n(content_.data() + position_, n, buffer.data());
    position_ += n;
    return {n, {}};
  }
  std::error_code write(std::span<const unsigned char>) override { return {}; }
  std::error_code seek(std::uint64_t offset) override {
    return position_ = offset, std::error_code{};
  }
  std::error_code flush() override { return {}; }
  std::error_code sync() override { return {}; }
  std::error_code close() override { return {}; }
  std::error_code status(platform::file_status*) override { return {}; }
  std::error_code take_owner_and_mode(const platform::file_status&) override { return {}; }

 private:
  std::string content_;
  std::vector<std::size_t> lengths_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
};

std::string numbered_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char(i * 7 + i / 251);
  return s;
}

// Every record size of the game, files of no record, of a cut record only, and of several
// transfers with a cut record at the end, read in pieces of every kind of length.
TEST(RecordReader, HandsOverEveryWholeRecordOnceAndInOrder) {
  const std::vector<std::vector<std::size_t>> pieces{
      {platform::large_transfer}, {1}, {833, 65535, 7}, {40000, 96, 65536, 3}};
  for (const std::size_t size : {96u, 130u, 134u, 168u, 834u}) {
    for (const std::size_t length :
         {std::size_t{0}, size - 1, size, 3 * platform::large_transfer + size / 2}) {
      for (const auto& lengths : pieces) {
        const std::string content = numbered_bytes(length);
        chopped_file f(content, lengths);
        record_reader reader(f, size);
        std::string got;
        std::span<unsigned char> records;
        record_read r;
        while ((r = reader.next(&records)) == record_read::whole) {
          ASSERT_FALSE(records.empty());
          ASSERT_EQ(records.size() % size, 0u);
          got.append(reinterpret_cast<const char*>(records.data()), records.size());
        }
        ASSERT_EQ(r, record_read::end);
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(got, content.substr(0, length - length % size))
            << "records of " << size << " in " << length << " bytes";
      }
    }
  }
}

TEST(RecordReader, AFailedReadIsNoEndOfFile) {
  chopped_file f(numbered_bytes(5 * platform::large_transfer), {platform::large_transfer});
  f.fail_at_read = 3;
  record_reader reader(f, record);
  std::span<unsigned char> records;
  EXPECT_EQ(reader.next(&records), record_read::whole);
  EXPECT_EQ(reader.next(&records), record_read::whole);
  EXPECT_EQ(reader.next(&records), record_read::error);
}

}  // namespace
}  // namespace vk
