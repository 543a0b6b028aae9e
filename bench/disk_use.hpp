// What a directory holds: its files' sizes, and the bytes a tree of directories takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace vk::bench {

// Every entry of the directory (not below it) with its size.
using file_sizes = std::map<std::string, std::uintmax_t>;
file_sizes sizes_in(const std::filesystem::path& dir);

// " NAME=SIZE" for each, for messages.
std::string describe(const file_sizes& sizes);

// The apparent sizes of the regular files in and below `dir`, each file counted once however
// many hard links name it (as du -sb counts them, without the directories themselves).
// Symbolic links are not followed.
std::uintmax_t distinct_file_bytes(const std::filesystem::path& dir);

inline double mib(std::uintmax_t bytes) {
  return double(bytes) / (1024.0 * 1024.0);
}

}  // namespace vk::bench
