// The plain system calls of the I/O floor programs: no buffering layer, no records, one large
// buffer. Every call is checked; a failure throws, and the floor program ends with status 2.
#pragma once

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace vk::bench::floor_io {

// One read or write moves this much: the size of the programs' own large transfers, and
// as cheap per byte as any larger size measured.
inline constexpr std::size_t chunk = 64 * 1024;

// The buffer starts at a cache line, where the system copies fastest: into memory that
// starts in the first half of a line, some processors take four times as long.
struct alignas(64) chunk_buffer {
  unsigned char bytes[chunk];
};

[[noreturn]] inline void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

inline int open_file(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) fail("open " + name);
  return fd;
}

inline std::size_t read_some(int fd, unsigned char* to, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0) return std::size_t(got);
    if (errno != EINTR) fail("read");
  }
}

inline void pwrite_all(int fd, const unsigned char* from, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, from, n, off_t(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail("write");
    from += put;
    n -= std::size_t(put);
    at += std::uint64_t(put);
  }
}

inline void sync_file(int fd) {
  if (::fsync(fd) != 0) fail("fsync");
}

inline void close_file(int fd) {
  if (::close(fd) != 0) fail("close");
}

inline void sync_directory() {
  const int fd = open_file(".", O_RDONLY | O_DIRECTORY);
  if (::fsync(fd) != 0 && errno != EINVAL) fail("fsync .");
  close_file(fd);
}

// What every run does first: the directory locked for the run, and its entries synced. The
// descriptor stays open, and the lock held, until the program ends.
inline void take_directory() {
  const int fd = open_file(".", O_RDONLY | O_DIRECTORY);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) fail("flock .");
  if (::fsync(fd) != 0 && errno != EINVAL) fail("fsync .");
}

// A scratch file as the programs make one: whatever has the name removed, then a new file.
inline int create_scratch(const std::string& name) {
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) fail("unlink " + name);
  return open_file(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

// The scratch file takes the owner and mode of the file it replaces.
inline void take_owner_and_mode(int scratch_fd, const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return;
  if (::fchown(scratch_fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) fail("fchown");
  if (::fchmod(scratch_fd, st.st_mode & 07777) != 0) fail("fchmod");
}

// Reads the open file from its start to its end once, through one buffer, and hands each
// piece to `use` with its offset.
template <typename Use>
void read_through(int fd, Use use) {
  const auto buffer = std::make_unique<chunk_buffer>();
  std::uint64_t at = 0;
  for (;;) {
    const std::size_t got = read_some(fd, buffer->bytes, chunk);
    if (got == 0) return;
    use(buffer->bytes, got, at);
    at += got;
  }
}

}  // namespace vk::bench::floor_io
