// Game files read and written whole, through the platform layer. A file is rewritten only
// through a scratch file beside it that takes its place once complete and on the disk.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "record_types.hpp"

namespace vk::data {

// The game directory `directory`, opened once for every file operation in it. Fails
// (tool_failure) when it cannot be opened.
std::unique_ptr<platform::file_system> open_game_directory(const std::string& directory);

// The content of the file `name` of `directory`, which messages call `path`, and in *status,
// when given, the file as it was read. Fails (tool_failure) when it cannot be opened or read.
std::string read_whole_file(platform::file_system& directory, const std::string& name,
                            const std::string& path, platform::file_status* status = nullptr);
// The content of the file `path` names.
std::string read_whole_file(const std::string& path, platform::file_status* status = nullptr);

// Makes `content` the new content of the file `path` names in one atomic step, or fails
// (tool_failure) with the file as it was. The scratch file lies in the same directory, and
// the rename is synced there. Holds the directory's lock meanwhile, as the maintenance run
// does. With `read_as`, the file must still be as it was read then, or it keeps its content.
void replace_whole_file(const std::string& path, std::string_view content,
                        const std::optional<platform::file_status>& read_as = std::nullopt);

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

}  // namespace vk::data
