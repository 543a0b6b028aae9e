// Game files read and written whole, through the platform layer. A file is rewritten only
// through a scratch file beside it that takes its place once complete and on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/record_types.hpp"
#include "platform/file_system.hpp"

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

// A file read piece by piece, so that memory is bounded by the piece and not by the file.
class file_reader {
 public:
  // The file `name` of `fs`, which messages call `path`. Fails (tool_failure) when it cannot
  // be opened.
  file_reader(platform::file_system& fs, const std::string& name, std::string path);
  // The file `path` names.
  explicit file_reader(const std::string& path);
  ~file_reader();

  // The next `most` bytes, fewer only at the end of the file; valid until the next call.
  // Fails (tool_failure) on a read error, which is never an end of the file.
  std::string_view read(std::size_t most);
  // The file as it was opened.
  platform::file_status status();
  // The next read begins `offset` bytes from the start of the file.
  void seek(std::uint64_t offset);
  // Closes the file before its end of scope: a file still open cannot be replaced on Windows.
  // No other call may follow.
  void close();

 private:
  std::unique_ptr<platform::file_system> opened_;
  std::unique_ptr<platform::file> file_;
  std::string path_;
  std::string chunk_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// The new content of the file `path`, written piece by piece to a scratch file beside it,
// which takes the file's place in one atomic step at commit. Holds the directory's lock from
// the start, as the maintenance run does. Destroyed before commit, it leaves the file as it
// was and removes the scratch file.
class file_replacement {
 public:
  explicit file_replacement(const std::string& path);
  ~file_replacement();

  // Pieces of zeros are left as holes in the scratch file: a sparse file stays sparse.
  void write(std::string_view bytes);
  // With `read_as`, the file must still be as it was read then, or it keeps its content.
  void commit(const std::optional<platform::file_status>& read_as = std::nullopt);

 private:
  std::string path_, name_, scratch_;
  std::unique_ptr<platform::file_system> fs_;
  std::unique_ptr<platform::file> file_;
  std::uint64_t written_ = 0, hole_ = 0;  // bytes so far, the zeros among the last of them
};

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
