// The files of game directories and backups as the backup tests look at them.
#pragma once

#ifdef __linux__
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include "lib/checksum.hpp"
#include "support/game_dir.hpp"

namespace vk::test {

// Every file of a directory: its bytes, permission bits and time of last write.
using file_state = std::tuple<bytes, unsigned, std::int64_t>;
inline std::map<std::string, file_state> state_of(const std::string& dir) {
  std::map<std::string, file_state> state;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    state[entry.path().filename().string()] = {
        std::string(std::istreambuf_iterator<char>(in), {}),
        unsigned(entry.symlink_status().permissions()),
        std::int64_t(entry.last_write_time().time_since_epoch().count())};
  }
  return state;
}

inline std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A list with its lines changed by `edit`, its checksum line made anew: a list that reads as
// vkdata's own.
inline void rewrite_list(const std::string& backup, const std::function<void(std::string&)>& edit) {
  std::string text = text_of(backup + "/vkdata-backup");
  text.erase(text.rfind("list "));
  edit(text);
  data::checksum sum;
  sum.add(text);
  write_text(backup + "/vkdata-backup", text + "list " + sum.hex() + "\n");
}

#ifdef __linux__
// A file system of 4 MiB of its own at `at` (a tmpfs, which only root may mount), for a full
// disk; unmounted again when it goes.
class small_disk {
 public:
  explicit small_disk(std::string at) : at_(std::move(at)) {
    std::filesystem::create_directory(at_);
    mounted_ =
        ::geteuid() == 0 &&
        std::system(("mount -t tmpfs -o size=4m tmpfs '" + at_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~small_disk() {
    if (mounted_) (void)std::system(("umount '" + at_ + "'").c_str());
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};
#endif

}  // namespace vk::test
