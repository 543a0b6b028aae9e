// The file_system of the operating system: POSIX calls on names in one open directory, each
// made through the table of posix_calls.hpp.
#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE (Linux)
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "platform/errors.hpp"
#include "platform/file_system.hpp"
#include "platform/posix_calls.hpp"
#include "platform/windowed_file.hpp"

// renameat2 is Linux's (glibc 2.28 and later); other systems, and a build that leaves it out
// as they would (VK_NO_RENAMEAT2), have none, and the rename falls back to link then unlink.
#if defined(RENAME_NOREPLACE) && !defined(VK_NO_RENAMEAT2)
#define VK_HAS_RENAMEAT2 1
#else
#define VK_HAS_RENAMEAT2 0
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1u << 0)
#endif
#endif

namespace vk::platform {
namespace {

#if VK_HAS_RENAMEAT2
constexpr auto system_renameat2 = ::renameat2;
#else
int system_renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}
#endif

// Waits until the file's content is on the device. Where the system has F_FULLFSYNC (macOS),
// plain fsync only hands the data to the drive, which may hold it in its cache; a file system
// that cannot do the full sync gets the plain one.
int sync_to_device(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

}  // namespace

posix_calls system_posix_calls() {
  return {
      .openat = [](int directory, const char* name, int flags,
                   mode_t mode) { return ::openat(directory, name, flags, mode); },
      .fstat = ::fstat,
      .fstatat = ::fstatat,
      .pread = ::pread,
      .pwrite = ::pwrite,
      .fsync = sync_to_device,
      .close = ::close,
      .unlinkat = ::unlinkat,
      .renameat2 = system_renameat2,
      .renameat = ::renameat,
      .linkat = ::linkat,
      .fchown = ::fchown,
      .fchmod = ::fchmod,
      .flock = ::flock,
      .fdopendir = ::fdopendir,
      .readdir = ::readdir,
      .closedir = ::closedir,
  };
}

posix_calls& posix_calls_in_use() {
  static posix_calls calls = system_posix_calls();
  return calls;
}

namespace {

const posix_calls& os() {
  return posix_calls_in_use();
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}
// Write-protected as the home platform's read-only attribute, which the emulators keep in the
// owner's write permission: whoever runs the program, root included.
bool write_protected(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

file_status status_of(const struct stat& st) {
  file_status s;
  s.kind = S_ISREG(st.st_mode)   ? file_kind::regular
           : S_ISLNK(st.st_mode) ? file_kind::link
           : S_ISDIR(st.st_mode) ? file_kind::directory
                                 : file_kind::other;
  s.device = std::uint64_t(st.st_dev);
  s.inode = std::uint64_t(st.st_ino);
  s.size = std::uint64_t(st.st_size);
#ifdef __APPLE__
  const struct timespec &m = st.st_mtimespec, &c = st.st_ctimespec;
#else
  const struct timespec &m = st.st_mtim, &c = st.st_ctim;
#endif
  s.modified = std::int64_t(m.tv_sec) * 1000000000 + m.tv_nsec;
  s.changed = std::int64_t(c.tv_sec) * 1000000000 + c.tv_nsec;
  s.owner = std::uint32_t(st.st_uid);
  s.group = std::uint32_t(st.st_gid);
  s.mode = std::uint32_t(st.st_mode & 07777);
  return s;
}

// A file of the system: the shared window over pread and pwrite on its descriptor.
class posix_file final : public windowed_file {
 public:
  explicit posix_file(int fd) : fd_(fd) {}
  ~posix_file() override {
    if (fd_ >= 0) {
      (void)flush();
      (void)os().close(fd_);
    }
  }
  posix_file(const posix_file&) = delete;
  posix_file& operator=(const posix_file&) = delete;

  std::error_code sync() override {
    if (auto e = flush()) return e;
    if (os().fsync(fd_) != 0) return last_error();
    return {};
  }

  std::error_code status(file_status* result) override {
    struct stat st {};
    if (os().fstat(fd_, &st) != 0) return last_error();
    *result = status_of(st);
    return {};
  }

  std::error_code take_owner_and_mode(const file_status& like) override {
    // Only root may give a file away; anyone else keeps it and still sets its bits. The
    // owner goes first: changing it clears the set-user-ID bit.
    if (os().fchown(fd_, uid_t(like.owner), gid_t(like.group)) != 0 && errno != EPERM)
      return last_error();
    if (os().fchmod(fd_, mode_t(like.mode)) != 0) return last_error();
    return {};
  }

  std::error_code set_modified(std::int64_t modified) override {
    if (auto e = flush()) return e;
    struct timespec times[2] = {{0, UTIME_OMIT},
                                {time_t(modified / 1000000000), long(modified % 1000000000)}};
    if (::futimens(fd_, times) != 0) return last_error();
    return {};
  }

  std::error_code close() override {
    // A failed flush is what is reported; the descriptor is closed all the same.
    std::error_code e = flush();
    if (os().close(fd_) != 0 && !e) e = last_error();
    fd_ = -1;
    return e;
  }

 private:
  std::error_code read_at(unsigned char* to, std::size_t n, std::uint64_t at,
                          std::size_t* got) override {
    for (;;) {
      const ssize_t r = os().pread(fd_, to, n, off_t(at));
      if (r >= 0) {
        *got = std::size_t(r);
        return {};
      }
      if (errno != EINTR) return last_error();
    }
  }

  std::error_code write_at(const unsigned char* from, std::size_t n, std::uint64_t at) override {
    while (n > 0) {
      const ssize_t put = os().pwrite(fd_, from, n, off_t(at));
      if (put < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (put == 0) return std::make_error_code(std::errc::no_space_on_device);
      from += put;
      n -= std::size_t(put);
      at += std::uint64_t(put);
    }
    return {};
  }

  int fd_;
};

class posix_file_system final : public file_system {
 public:
  explicit posix_file_system(int directory) : directory_(directory) {}
  ~posix_file_system() override { (void)os().close(directory_); }
  posix_file_system(const posix_file_system&) = delete;
  posix_file_system& operator=(const posix_file_system&) = delete;

  std::error_code open(const std::string& name, open_mode mode,
                       std::unique_ptr<file>* result) override {
    result->reset();
    if (!plain_name(name)) return std::make_error_code(std::errc::invalid_argument);
    // Non-blocking, so that a FIFO or a device under a data file's name cannot hold the run:
    // the check of the type below refuses it.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (mode) {
      case open_mode::read:
        flags |= O_RDONLY;
        break;
      case open_mode::update:
        flags |= O_RDWR | O_NOFOLLOW;
        break;
      case open_mode::write:
        if (const std::error_code e = clear_name(name)) return e;
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do fd = os().openat(directory_, name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    // O_NOFOLLOW meets a link under the name.
    if (fd < 0)
      return errno == ELOOP && (flags & O_NOFOLLOW) ? refusal::symbolic_link : last_error();

    struct stat st {};
    std::error_code refused;
    if (os().fstat(fd, &st) != 0) {  // NOLINT(bugprone-branch-clone): a failure of its own
      refused = last_error();
    } else {
      refused = refusal_of_opened(status_of(st), mode);
    }
    if (refused) {
      (void)os().close(fd);
      return refused;
    }
    *result = std::make_unique<posix_file>(fd);
    return {};
  }

  std::error_code remove(const std::string& name) override {
    if (!plain_name(name)) return std::make_error_code(std::errc::invalid_argument);
    struct stat st {};
    if (os().fstatat(directory_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
    if (write_protected(st)) return refusal::write_protected;
    if (os().unlinkat(directory_, name.c_str(), 0) != 0) return last_error();
    return {};
  }

  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    if (!plain_name(from) || !plain_name(to))
      return std::make_error_code(std::errc::invalid_argument);
    const int d = directory_;
    if (os().renameat2(d, from.c_str(), d, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return last_error();
    // The file system knows no such rename: a hard link cannot replace either.
    if (os().linkat(d, from.c_str(), d, to.c_str(), 0) == 0) {
      if (os().unlinkat(d, from.c_str(), 0) != 0) return last_error();
      return {};
    }
    if (errno != EPERM && errno != ENOTSUP) return last_error();
    // Neither (some removable-media file systems): check, then rename.
    struct stat st {};
    if (os().fstatat(d, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return std::make_error_code(std::errc::file_exists);
    if (os().renameat(d, from.c_str(), d, to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    if (!plain_name(from) || !plain_name(to))
      return std::make_error_code(std::errc::invalid_argument);
    struct stat st {};
    // A write-protected file keeps its place, and so does anything but a regular file: a
    // link under a data file's name is no data file to replace.
    if (os().fstatat(directory_, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(st.st_mode) || write_protected(st)))
      return S_ISLNK(st.st_mode)   ? refusal::symbolic_link
             : S_ISREG(st.st_mode) ? refusal::write_protected
                                   : refusal::not_a_regular_file;
    if (os().renameat(directory_, from.c_str(), directory_, to.c_str()) != 0) return last_error();
    return {};
  }

  std::error_code status(const std::string& name, file_status* result) override {
    if (!plain_name(name)) return std::make_error_code(std::errc::invalid_argument);
    struct stat st {};
    if (os().fstatat(directory_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
    *result = status_of(st);
    return {};
  }

  std::error_code lock(std::chrono::milliseconds wait) override {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (os().flock(directory_, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return last_error();
      if (std::chrono::steady_clock::now() >= deadline)
        return std::make_error_code(std::errc::resource_unavailable_try_again);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::error_code list(std::vector<std::string>* result) override {
    result->clear();
    // A descriptor of its own, so that the listing starts at the first entry every time.
    int fd;
    do fd = os().openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_error();
    DIR* const listing = os().fdopendir(fd);
    if (!listing) {
      const std::error_code e = last_error();
      (void)os().close(fd);
      return e;
    }
    std::error_code e;
    for (;;) {
      errno = 0;
      const struct dirent* entry = os().readdir(listing);
      if (!entry) {
        if (errno != 0) e = last_error();
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") result->push_back(name);
    }
    if (os().closedir(listing) != 0 && !e) e = last_error();
    if (e) result->clear();
    return e;
  }

  std::error_code sync_directory() override {
    // Some file systems cannot sync a directory (EINVAL): their entries are as durable as
    // they will get.
    if (os().fsync(directory_) != 0 && errno != EINVAL) return last_error();
    return {};
  }

 private:
  // Makes the name free for a new file: whatever has it is removed, unless it is a
  // write-protected file or a directory.
  std::error_code clear_name(const std::string& name) {
    struct stat st {};
    if (os().fstatat(directory_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? std::error_code{} : last_error();
    if (const std::error_code refused = refusal_to_clear(status_of(st))) return refused;
    if (os().unlinkat(directory_, name.c_str(), 0) != 0 && errno != ENOENT) return last_error();
    return {};
  }

  // A name of a file in the directory itself: never one that leads out of it.
  static bool plain_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  }

  int directory_;
};

}  // namespace

std::error_code open_directory(const std::string& path, std::unique_ptr<file_system>* result) {
  result->reset();
  int fd;
  do fd = os().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  *result = std::make_unique<posix_file_system>(fd);
  return {};
}

}  // namespace vk::platform
