#include "record_io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vk {
namespace {

// A file in memory whose reads deliver at most the next of a cycle of lengths, so that the
// records come cut at every kind of place; a read or a write may also fail. Writes land
// where the position is, and each one is noted.
class chopped_file final : public platform::file {
 public:
  chopped_file(std::string content, std::vector<std::size_t> lengths)
      : content_(std::move(content)), lengths_(std::move(lengths)) {}

  std::size_t fail_at_read = 0;  // 1 for the first read; 0: none fails
  bool writes_fail = false;
  std::vector<std::pair<std::size_t, std::size_t>> writes;  // offset and length of each

  const std::string& content() const { return content_; }

  platform::read_result read(std::span<unsigned char> buffer) override {
    if (++reads_ == fail_at_read) return {0, std::make_error_code(std::errc::io_error)};
    const std::size_t n = std::min(
        {buffer.size(), content_.size() - position_, lengths_[(reads_ - 1) % lengths_.size()]});
    std::copy_n(content_.data() + position_, n, buffer.data());
    position_ += n;
    return {n, {}};
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    if (writes_fail) return std::make_error_code(std::errc::no_space_on_device);
    writes.emplace_back(position_, buffer.size());
    if (position_ + buffer.size() > content_.size()) content_.resize(position_ + buffer.size());
    std::copy(buffer.begin(), buffer.end(), content_.begin() + std::ptrdiff_t(position_));
    position_ += buffer.size();
    return {};
  }
  std::error_code seek(std::uint64_t offset) override {
    return position_ = std::size_t(offset), std::error_code{};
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
struct reader_case {
  std::size_t size, length;
  std::vector<std::size_t> pieces;
};

std::vector<reader_case> reader_cases() {
  const std::vector<std::vector<std::size_t>> pieces{
      {platform::large_transfer}, {1}, {833, 65535, 7}, {40000, 96, 65536, 3}};
  std::vector<reader_case> cases;
  for (const std::size_t size : {96u, 130u, 134u, 168u, 834u})
    for (const std::size_t length :
         {std::size_t{0}, size - 1, size, 3 * platform::large_transfer + size / 2})
      for (const auto& lengths : pieces) cases.push_back({size, length, lengths});
  return cases;
}

std::string describe(const reader_case& c) {
  return "records of " + std::to_string(c.size) + " in " + std::to_string(c.length) +
         " bytes, reads of at most " + std::to_string(c.pieces.front()) + ", ...";
}

TEST(RecordReader, HandsOverEveryWholeRecordOnceAndInOrder) {
  for (const reader_case& c : reader_cases()) {
    SCOPED_TRACE(describe(c));
    const std::string content = numbered_bytes(c.length);
    chopped_file f(content, c.pieces);
    record_reader reader(f, c.size);
    std::string got;
    std::span<unsigned char> records;
    record_read r;
    while ((r = reader.next(&records)) == record_read::whole) {
      ASSERT_FALSE(records.empty());
      ASSERT_EQ(records.size() % c.size, 0u);
      got.append(reinterpret_cast<const char*>(records.data()), records.size());
    }
    ASSERT_EQ(r, record_read::end);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(got, content.substr(0, c.length - c.length % c.size));
    EXPECT_TRUE(f.writes.empty());
  }
}

// Every record of two batches in three is changed and written back, among them records that
// a transfer cut in two: each lands over itself, in writes of whole records only, reading
// goes on where it left off, and the cut record at the end of the file is never written.
TEST(RecordReader, RewritesTheRecordsHandedOverOverThemselves) {
  for (const reader_case& c : reader_cases()) {
    SCOPED_TRACE(describe(c));
    const std::string content = numbered_bytes(c.length);
    const std::size_t whole = c.length - c.length % c.size;
    chopped_file f(content, c.pieces);
    record_reader reader(f, c.size);
    std::string expected = content, got;
    std::span<unsigned char> records;
    for (std::size_t batch = 0; reader.next(&records) == record_read::whole; ++batch) {
      const std::size_t at = got.size();
      got.append(reinterpret_cast<const char*>(records.data()), records.size());
      if (batch % 3 == 1) continue;
      for (std::size_t k = 0; k < records.size(); ++k) {
        ++records[k];
        ++expected[at + k];
      }
      ASSERT_FALSE(reader.rewrite());
    }
    EXPECT_EQ(got, content.substr(0, whole));
    EXPECT_EQ(f.content(), expected);
    for (const auto& [offset, length] : f.writes) {
      EXPECT_EQ(offset % c.size, 0u) << "a write at " << offset;
      EXPECT_EQ(length % c.size, 0u) << "a write of " << length << " at " << offset;
      EXPECT_LE(offset + length, whole) << "a write of " << length << " at " << offset;
    }
  }
}

// Records read in whole large transfers: one in every transfer straddles its end, and each is
// rewritten with the whole batch it came in.
TEST(RecordReader, RewritesARecordAcrossATransferWhereItLay) {
  const std::size_t size = chal_rec, length = 2 * platform::large_transfer + 5 * size + 1;
  const std::string content = numbered_bytes(length);
  chopped_file f(content, {platform::large_transfer});
  record_reader reader(f, size);
  std::span<unsigned char> records;
  std::vector<std::size_t> sizes;
  while (reader.next(&records) == record_read::whole) {
    sizes.push_back(records.size());
    std::fill(records.begin(), records.end(), 'R');
    ASSERT_FALSE(reader.rewrite());
  }
  const std::size_t whole = length - length % size;
  EXPECT_EQ(f.content(), std::string(whole, 'R') + content.substr(whole));
  // The first transfer ends inside a record, which comes with the second.
  ASSERT_EQ(platform::large_transfer % size, 64u);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{682 * size, 683 * size, 5 * size}));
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

TEST(RecordReader, AFailedRewriteIsReported) {
  chopped_file f(numbered_bytes(3 * platform::large_transfer), {platform::large_transfer});
  f.writes_fail = true;
  record_reader reader(f, chal_rec);
  std::span<unsigned char> records;
  ASSERT_EQ(reader.next(&records), record_read::whole);
  EXPECT_EQ(reader.rewrite(), std::errc::no_space_on_device);
}

}  // namespace
}  // namespace vk
