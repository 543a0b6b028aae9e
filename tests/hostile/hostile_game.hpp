// A game for the built programs to meet in a scratch directory: every data file with records
// that survive the night, so that each is replaced, and files planted where the programs go.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <filesystem>
#else
#include <fcntl.h>
#include <sys/file.h>
#endif

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostile/timed_run.hpp"
#include "records.hpp"
#include "support/game_dir.hpp"
#include "vkmaint/game_fixture.hpp"

namespace vk::test {

inline const std::vector<std::string> game_data_files{"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",
                                                      "VKBET.DAT", "VKMSG.DAT"};

template <typename Record>
std::vector<Record> aged_records(std::size_t n, i16_field age, std::int16_t value) {
  std::vector<Record> out;
  for (std::size_t i = 0; i < n; ++i) {
    Record r = patterned<Record>(unsigned(i));
    r.set(age, value);
    out.push_back(r);
  }
  return out;
}

// `players` players who stay and one who is dropped, `records` records in each event file, all
// of which survive a night (and another), and today's log.
inline void write_game(const scratch_directory& dir, std::size_t players = 3,
                       std::size_t records = 4) {
  std::vector<player> pcs;
  for (std::size_t i = 0; i < players; ++i)
    pcs.push_back(make_player("Player " + std::to_string(i), 1, unsigned(i)));
  pcs.push_back(make_player("Gone", -40, 99));
  dir.write("VKGAME.DAT", "3 30 14\r\n");
  dir.write("PLAYER.DAT", file_of(pcs));
  dir.write("VKCHAL.DAT", file_of(aged_records<challenge>(records, challenge_fields::age, 0)));
  dir.write("VKWIN.DAT", file_of(aged_records<winner>(records, winner_fields::age, 0)));
  dir.write("VKBET.DAT", file_of(aged_records<bets>(records, bets_fields::age, 0)));
  dir.write("VKMSG.DAT", file_of(aged_records<message>(records, message_fields::age, 0)));
  dir.write("VKLOG.DAT", "today's log\r\n");
}

inline run_outcome run_in(const std::string& program, const scratch_directory& dir,
                          const std::vector<std::string>& arguments = {}, bool as_nobody = false,
                          mode_t umask = 022) {
  run_options how;
  how.arguments = arguments;
  how.as_nobody = as_nobody;
  how.umask = umask;
  return run_within(program, dir.path(), how);
}

#ifndef _WIN32
inline struct stat entry_of(const scratch_directory& dir, const std::string& name) {
  struct stat st {};
  if (::lstat(dir.file(name).c_str(), &st) != 0) st.st_mode = 0;
  return st;
}
#endif

// The directory's lock, held by the test as another run would hold it, until release().
class held_lock {
 public:
  explicit held_lock(const scratch_directory& dir) {
#ifdef _WIN32
    if (platform::open_directory(dir.path(), &files_) || files_->lock(std::chrono::seconds(0)))
      files_.reset();
#else
    fd_ = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
#endif
  }
  ~held_lock() {
    release();
  }
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;

  bool held() const {
#ifdef _WIN32
    return files_ != nullptr;
#else
    return fd_ >= 0;
#endif
  }
  void release() {
#ifdef _WIN32
    files_.reset();
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  std::unique_ptr<platform::file_system> files_;  // holds the lock for its life
#else
  int fd_ = -1;
#endif
};

using listing = std::vector<std::pair<std::string, bytes>>;

// The names whose content differs between two snapshots of a directory, or which only one
// of them has; scratch files (NEW.DAT, TEMP.DAT, VKBULL.TMP) left out when `scratch` is false.
inline std::vector<std::string> changed_names(const listing& before, const listing& after,
                                              bool scratch = true) {
  std::map<std::string, std::pair<std::optional<bytes>, std::optional<bytes>>> both;
  for (const auto& [name, content] : before) both[name].first = content;
  for (const auto& [name, content] : after) both[name].second = content;
  std::vector<std::string> changed;
  for (const auto& [name, contents] : both) {
    if (!scratch && (name == "NEW.DAT" || name == "TEMP.DAT" || name == "VKBULL.TMP")) continue;
    if (contents.first != contents.second) changed.push_back(name);
  }
  return changed;
}

// A data file is a plain file of its own: no link, and no other name for it.
inline bool plain_file(const scratch_directory& dir, const std::string& name) {
#ifdef _WIN32
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::file_status st = fs::symlink_status(dir.file(name), e);
  if (st.type() == fs::file_type::not_found) return true;
  return fs::is_regular_file(st) && fs::hard_link_count(dir.file(name), e) == 1;
#else
  const struct stat st = entry_of(dir, name);
  return st.st_mode == 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1);
#endif
}

}  // namespace vk::test
