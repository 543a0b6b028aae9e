#include "lib/data_file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "game_directory.hpp"
#include "lib/tool_failure.hpp"
#include "platform/replace.hpp"

namespace vk::data {

namespace stdfs = std::filesystem;

namespace {

// The directory that holds `path`, and the file's name in it.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const stdfs::path p(path);
  return {p.has_parent_path() ? p.parent_path().string() : ".", p.filename().string()};
}

}  // namespace

std::unique_ptr<platform::file_system> open_game_directory(const std::string& directory) {
  std::unique_ptr<platform::file_system> fs;
  if (const std::error_code e = platform::open_directory(directory, &fs))
    fail("cannot open " + directory + ": " + e.message());
  return platform::case_blind(std::move(fs));
}

std::string read_whole_file(const std::string& path, platform::file_status* status) {
  const auto [directory, name] = split_path(path);
  return read_whole_file(*open_game_directory(directory), name, path, status);
}

std::string read_whole_file(platform::file_system& fs, const std::string& name,
                            const std::string& path, platform::file_status* status) {
  file_reader reader(fs, name, path);
  if (status) *status = reader.status();
  std::string content;
  for (;;) {
    const std::string_view got = reader.read(platform::large_transfer);
    content += got;
    if (got.size() < platform::large_transfer) break;
  }
  return content;
}

file_reader::file_reader(const std::string& path) : path_(path) {
  const auto [directory, name] = split_path(path);
  opened_ = open_game_directory(directory);
  if (const std::error_code e = opened_->open(name, platform::open_mode::read, &file_))
    fail("cannot open " + path + ": " + e.message());
}

file_reader::file_reader(platform::file_system& fs, const std::string& name, std::string path)
    : path_(std::move(path)) {
  if (const std::error_code e = fs.open(name, platform::open_mode::read, &file_))
    fail("cannot open " + path_ + ": " + e.message());
}

file_reader::~file_reader() {
  if (file_) (void)file_->close();  // only read: nothing to lose
}

void file_reader::close() {
  const std::error_code e = file_->close();
  file_.reset();
  if (e) fail("cannot read " + path_ + ": " + e.message());
}

platform::file_status file_reader::status() {
  platform::file_status st;
  if (const std::error_code e = file_->status(&st))
    fail("cannot read " + path_ + ": " + e.message());
  return st;
}

void file_reader::seek(std::uint64_t offset) {
  if (const std::error_code e = file_->seek(offset))
    fail("cannot read " + path_ + ": " + e.message());
  chunk_.clear();
  at_ = 0;
  ended_ = false;
}

std::string_view file_reader::read(std::size_t most) {
  // at_ is where the unread bytes begin; they are moved to the front only when more are due.
  if (chunk_.size() - at_ < most && !ended_) {
    chunk_.erase(0, at_);
    at_ = 0;
    while (chunk_.size() < most && !ended_) {
      const std::size_t had = chunk_.size();
      const std::size_t want = std::max(platform::large_transfer, most - had);
      chunk_.resize(had + want);
      const platform::read_result got =
          file_->read({reinterpret_cast<unsigned char*>(chunk_.data() + had), want});
      chunk_.resize(had + got.got);
      if (got.error) fail("cannot read " + path_ + ": " + got.error.message());
      ended_ = got.got < want;
    }
  }
  const std::size_t take = std::min(most, chunk_.size() - at_);
  const std::string_view piece = std::string_view(chunk_).substr(at_, take);
  at_ += take;
  return piece;
}

file_replacement::file_replacement(const std::string& path) : path_(path) {
  std::string directory;
  std::tie(directory, name_) = split_path(path);
  fs_ = open_game_directory(directory);
  if (const std::error_code e = fs_->lock(lock_patience)) {
    if (e == std::errc::resource_unavailable_try_again)
      fail(directory + " is in use by a run of VKMAINT, VKBULL or vkdata; " + path +
           " is unchanged");
    fail("cannot lock " + directory + ": " + e.message() + "; " + path + " is unchanged");
  }
  // A name of our own: a scratch file left by a failed edit is never taken for one of the
  // maintenance run's.
  scratch_ = fs_->name_on_disk(name_) + ".vkdata-new";
  if (const std::error_code e = fs_->open(scratch_, platform::open_mode::write, &file_))
    fail("cannot create " + scratch_ + " beside " + path + ": " + e.message() + "; " + path +
         " is unchanged");
}

file_replacement::~file_replacement() {
  if (!file_) return;
  file_.reset();
  (void)fs_->remove(scratch_);
}

void file_replacement::write(std::string_view bytes) {
  // All zeros when the first is and every byte equals the one after it.
  const bool zeros = !bytes.empty() && bytes[0] == '\0' &&
                     std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
  if (bytes.empty()) return;
  written_ += bytes.size();
  if (zeros) {
    hole_ += bytes.size();
    return;
  }
  std::error_code e;
  if (hole_ > 0) e = file_->seek(written_ - bytes.size());
  hole_ = 0;
  if (!e) e = file_->write({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  if (e) fail("cannot write " + scratch_ + ": " + e.message() + "; " + path_ + " is unchanged");
}

void file_replacement::commit(const std::optional<platform::file_status>& read_as) {
  if (hole_ > 0) {  // the file ends in zeros: its last byte makes its length
    hole_ = 0;
    const unsigned char zero = 0;
    std::error_code e = file_->seek(written_ - 1);
    if (!e) e = file_->write({&zero, 1});
    if (e) fail("cannot write " + scratch_ + ": " + e.message() + "; " + path_ + " is unchanged");
  }
  platform::file_system& fs = *fs_;
  const std::string& path = path_;
  const std::string& scratch = scratch_;
  const std::string& name = name_;
  switch (platform::replace_with_scratch(fs, std::move(file_), scratch, name, read_as)) {
    case platform::replace_step::done:
      return;
    case platform::replace_step::write_scratch:
      (void)fs.remove(scratch);
      fail("cannot write " + scratch + " to the disk; " + path + " is unchanged");
    case platform::replace_step::erase_target:
      (void)fs.remove(scratch);
      fail(path + " is write-protected; it is unchanged");
    case platform::replace_step::changed_meanwhile:
      fail(path + " changed while it was edited; it keeps what was written to it");
    case platform::replace_step::rename:
      (void)fs.remove(scratch);
      fail("cannot rename " + scratch + " to " + name + "; " + path + " is unchanged");
    case platform::replace_step::sync_directory:
      fail(path + " holds the new content, but its directory could not be synced to the disk");
  }
}

void replace_whole_file(const std::string& path, std::string_view content,
                        const std::optional<platform::file_status>& read_as) {
  file_replacement replacement(path);
  replacement.write(content);
  replacement.commit(read_as);
}

}  // namespace vk::data
