// The one seam between the programs and the operating system.
//
// Every file operation of VKMAINT and VKBULL goes through a file_system and the files it
// opens. A file_system is bound to one directory, the game's, and every name it is given is
// a name in that directory. The programs receive the file_system they run on, so a test can
// hand them one that fails any chosen operation or stops the world after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace vk::platform {

// Only regular files open: a directory, a FIFO, a socket or a device never does, and an open
// never waits for one.
enum class open_mode {
  read,    // "rb": the file must exist; a symbolic link to a regular file is followed
  update,  // "r+b": the file must exist and be writable, and is never reached through a link
  // "wb" for a scratch file: always a new file. Whatever has the name is removed first (a
  // write-protected file is not, and the open fails), then the file is created exclusively,
  // never through a link, so that nothing written to it can land in another file.
  write,
};

enum class file_kind { regular, link, directory, other };

// What the system tells of a file: who it is, how it was last changed, and whose it is.
struct file_status {
  file_kind kind = file_kind::regular;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds: the last write
  std::int64_t changed = 0;   // nanoseconds: the last change of content or attributes
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits
};

// Whether `now` is still the file `then` was, untouched: the same file, the same size, no
// write or change since.
inline bool unchanged_since(const file_status& then, const file_status& now) {
  return then.device == now.device && then.inode == now.inode && then.size == now.size &&
         then.modified == now.modified && then.changed == now.changed;
}

// A file is write-protected when its owner has no write permission: the emulators keep the
// home platform's read-only attribute there. Such a file cannot be opened for update or
// writing, cannot be deleted and cannot be replaced, whoever runs the program (root
// included); it can still be read.
inline bool write_protected(const file_status& st) {
  return (st.mode & 0200) == 0;
}

// How a read of `want` bytes ended. `got` < `want` only at the end of the file; an error
// is never an end of file.
struct read_result {
  std::size_t got = 0;
  std::error_code error;
};

// A read or write of at least this many bytes costs the least per byte: the operating
// system's file moves it between the device's cache and the caller's memory in one piece,
// with no copy through a buffer of its own.
inline constexpr std::size_t large_transfer = 64 * 1024;

// A write that begins and ends on a page of the file, a multiple of this many bytes from its
// start, costs less to make and to sync than one that cuts pages.
inline constexpr std::size_t page_size = 4096;

// Memory that a large transfer goes to is best aligned to a cache line: some processors'
// copy into memory that starts in the first half of a line was measured to take four times
// as long.
inline constexpr std::size_t transfer_alignment = 64;

// An open file with a position, read and written in binary.
class file {
 public:
  virtual ~file() = default;

  // Reads up to buffer.size() bytes at the position and advances past them. Fewer bytes
  // are delivered only where the file ends.
  virtual read_result read(std::span<unsigned char> buffer) = 0;

  // Writes all of buffer at the position and advances past it, or reports why not.
  // A write may be held in memory until flush.
  virtual std::error_code write(std::span<const unsigned char> buffer) = 0;

  // Moves the position to `offset` bytes from the start of the file.
  virtual std::error_code seek(std::uint64_t offset) = 0;

  // Hands every byte written so far to the operating system.
  virtual std::error_code flush() = 0;

  // Flushes, then waits until the file's content is on the storage device.
  virtual std::error_code sync() = 0;

  // Flushes and closes. After close, no other operation may be called. A file destroyed
  // without close is closed with any error ignored: that is only for paths that fail.
  virtual std::error_code close() = 0;

  // Stores in *result what the system tells of the open file now.
  virtual std::error_code status(file_status* result) = 0;

  // Gives the file the owner, group and permission bits of `like`: the owner and group where
  // the program may set them (as root), the permission bits always.
  virtual std::error_code take_owner_and_mode(const file_status& like) = 0;

  // Flushes, then sets the time of the file's last write to `modified` (nanoseconds, as
  // file_status tells it), for a copy that keeps its original's. Where the file cannot
  // keep one, fails with function_not_supported.
  virtual std::error_code set_modified(std::int64_t modified) {
    (void)modified;
    return std::make_error_code(std::errc::function_not_supported);
  }
};

class file_system {
 public:
  virtual ~file_system() = default;

  // On success stores the open file in *result and returns no error. On failure leaves
  // *result empty and returns why (a missing file, a write-protected file, a directory).
  virtual std::error_code open(const std::string& name, open_mode mode,
                               std::unique_ptr<file>* result) = 0;

  // Deletes a file. Fails for a missing or a write-protected file.
  virtual std::error_code remove(const std::string& name) = 0;

  // Renames `from` to `to`. Never replaces: fails while `to` exists.
  virtual std::error_code rename_noreplace(const std::string& from, const std::string& to) = 0;

  // Puts `from` in the place of `to` in one atomic step: at every instant `to` names either
  // the old file or the new one. Fails, changing nothing, when `to` is write-protected.
  virtual std::error_code rename_replace(const std::string& from, const std::string& to) = 0;

  // Waits until the directory's entries (creations, renames, deletions) are on the storage
  // device.
  virtual std::error_code sync_directory() = 0;

  // Stores in *result what the system tells of the entry `name` itself (a link is not
  // followed). Fails for a missing entry.
  virtual std::error_code status(const std::string& name, file_status* result) = 0;

  // Takes the directory's exclusive lock for this file system's life, which keeps the runs of
  // our programs apart; waits for another run's lock at most `wait`, then fails with
  // resource_unavailable_try_again.
  virtual std::error_code lock(std::chrono::milliseconds wait) = 0;

  // Stores in *result the names of the directory's entries, "." and ".." not among them, in
  // no particular order.
  virtual std::error_code list(std::vector<std::string>* result) = 0;

  // The name under which the file `name` is found in the directory, or is made there: for
  // messages. `name` itself where letter case plays no part.
  virtual std::string name_on_disk(const std::string& name) { return name; }
};

// The operating system's file system in the directory `path` ("." for the current one),
// opened once: later changes of the current directory, or of the path's name, do not move it.
// On success stores it in *result and returns no error. On failure leaves *result empty and
// returns why.
std::error_code open_directory(const std::string& path, std::unique_ptr<file_system>* result);

// A file system in a directory that could not be opened: every operation fails with `why`,
// so that a run there ends as it would where none of its files can be opened.
std::unique_ptr<file_system> unavailable_file_system(std::error_code why);

// The file system of the directory `path`, or an unavailable one when it cannot be opened.
std::unique_ptr<file_system> open_directory_or_unavailable(const std::string& path);

// `target` with the names of the game's files looked up as the game's home platform does:
// in any letter case (case_blind_file_system.hpp).
std::unique_ptr<file_system> case_blind(std::unique_ptr<file_system> target);

}  // namespace vk::platform
