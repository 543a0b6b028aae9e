// Game files read and written whole, through the platform layer. A file is rewritten only
// through a scratch file beside it that takes its place once complete and on the disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "record_types.hpp"

namespace vk::data {

// The content of `path`. Fails (tool_failure) when it cannot be opened or read.
std::string read_whole_file(platform::file_system& fs, const std::string& path);

// Makes `content` the new content of `path` in one atomic step, or fails (tool_failure)
// with the file as it was. The working directory is the file's own while this runs, so
// that the rename is synced in the directory that holds it.
void replace_whole_file(platform::file_system& fs, const std::string& path,
                        std::string_view content);

// A record file's bytes seen as its whole records and the bytes of a record cut short.
struct record_file {
  const record_type* type;
  std::string bytes;

  std::size_t whole_records() const { return bytes.size() / type->size; }
  std::string_view record(std::size_t index) const {
    return std::string_view(bytes).substr(index * type->size, type->size);
  }
  std::string_view tail() const {
    return std::string_view(bytes).substr(whole_records() * type->size);
  }
};

// The working directory changed to `directory` for the scope.
class inside_directory {
 public:
  explicit inside_directory(const std::string& directory);
  ~inside_directory();
  inside_directory(const inside_directory&) = delete;
  inside_directory& operator=(const inside_directory&) = delete;

 private:
  std::string previous_;
};

}  // namespace vk::data
