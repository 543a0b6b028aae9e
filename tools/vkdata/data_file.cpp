/*
 * Reads a game file into a string, or swaps new content in for it, and reports failures as
 * tool_failure. Both start by splitting the path and opening its directory blind to letter case.
 * An edit can keep the status it got while reading and hand it back with the new content, which
 * then goes through the directory's lock and a scratch file before it reaches the target.
 */
#include "data_file.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "game_directory.hpp"
#include "platform/replace.hpp"
#include "tool_failure.hpp"

namespace vk::data {

namespace stdfs = std::filesystem;

namespace {

// The directory that holds `path`, and the file's name in it.
std::pair<std::string, std::string> split_path(const std::string& path) {
  // A bare name has no parent: "PLAYER.DAT" gives {".", "PLAYER.DAT"}, while "game/PLAYER.DAT"
  // gives {"game", "PLAYER.DAT"}.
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
  // The opened directory is a temporary that lives until this full expression ends, so it outlasts
  // the read.
  return read_whole_file(*open_game_directory(directory), name, path, status);
}

std::string read_whole_file(platform::file_system& fs, const std::string& name,
                            const std::string& path, platform::file_status* status) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(name, platform::open_mode::read, &f))
    fail("cannot open " + path + ": " + e.message());
  // Taken before the first byte is read, so a write that lands during the read comes after this
  // status and replace_whole_file can notice it.
  if (status) {
    if (const std::error_code e = f->status(status))
      fail("cannot read " + path + ": " + e.message());
  }
  std::string content;
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) fail("cannot read " + path + ": " + got.error.message());
    content.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    // A read that leaves the chunk unfilled marks the end: 150,000 bytes arrive as 65,536, 65,536
    // and 18,928, and a file of exactly 65,536 takes a second read that gets 0.
    if (got.got < chunk.size()) break;
  }
  (void)f->close();  // only read: nothing to lose
  return content;
}

void replace_whole_file(const std::string& path, std::string_view content,
                        const std::optional<platform::file_status>& read_as) {
  const auto [directory, name] = split_path(path);
  const std::unique_ptr<platform::file_system> opened = open_game_directory(directory);
  platform::file_system& fs = *opened;
  // Locked before the scratch file is created: its name is the same for every edit of this file,
  // so two edits at once would write into one scratch file.
  if (const std::error_code e = fs.lock(lock_patience)) {
    if (e == std::errc::resource_unavailable_try_again)
      fail(directory + " is in use by a run of VKMAINT, VKBULL or vkdata; " + path +
           " is unchanged");
    fail("cannot lock " + directory + ": " + e.message() + "; " + path + " is unchanged");
  }

  // A name of our own: a scratch file left by a failed edit is never taken for one of the
  // maintenance run's.
  const std::string scratch = fs.name_on_disk(name) + ".vkdata-new";
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(scratch, platform::open_mode::write, &f))
    fail("cannot create " + scratch + " beside " + path + ": " + e.message() + "; " + path +
         " is unchanged");
  const auto* data = reinterpret_cast<const unsigned char*>(content.data());
  if (const std::error_code e = f->write({data, content.size()})) {
    f.reset();
    (void)fs.remove(scratch);
    fail("cannot write " + scratch + ": " + e.message() + "; " + path + " is unchanged");
  }
  // fail throws, so no case runs on into the next.
  switch (platform::replace_with_scratch(fs, std::move(f), scratch, name, read_as)) {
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
    // Here the rename has already happened: the caller gets a failure although the new content is
    // in place, and no scratch file is left to remove.
    case platform::replace_step::sync_directory:
      fail(path + " holds the new content, but its directory could not be synced to the disk");
  }
}

}  // namespace vk::data
