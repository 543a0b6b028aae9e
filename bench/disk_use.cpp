/*
 * Reads sizes from directory entries, either by name for one directory or as a single total for a
 * whole tree.
 */
#include "disk_use.hpp"

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vk::bench {

namespace fs = std::filesystem;

file_sizes sizes_in(const fs::path& dir) {
  file_sizes sizes;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    sizes[entry.path().filename().string()] = entry.file_size();
  return sizes;
}

std::string describe(const file_sizes& sizes) {
  std::ostringstream text;
  for (const auto& [name, size] : sizes) text << " " << name << "=" << size;
  return text.str();
}

std::uintmax_t distinct_file_bytes(const fs::path& dir) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::uintmax_t bytes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0)
      throw std::runtime_error("cannot stat " + entry.path().string());
    // A second hard link finds its device and inode pair already in the set, so two names of one
    // 10-byte file add 10, not 20. Inode numbers alone can repeat across file systems.
    if (S_ISREG(st.st_mode) && seen.emplace(st.st_dev, st.st_ino).second)
      bytes += std::uintmax_t(st.st_size);
  }
  return bytes;
}

}  // namespace vk::bench
