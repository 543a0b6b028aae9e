// The system calls of the POSIX file system, in one table. The layer makes every call
// through it, so that a test can put a function of its own in the place of any one of them
// and make it fail with the errno it wants, or succeed only in part.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace vk::platform {

struct posix_calls {
  int (*openat)(int directory, const char* name, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int directory, const char* name, struct stat* st, int flags);
  ssize_t (*pread)(int fd, void* to, size_t n, off_t at);
  ssize_t (*pwrite)(int fd, const void* from, size_t n, off_t at);
  // fcntl(F_FULLFSYNC) where the system has it (macOS), and fsync where that fails.
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*unlinkat)(int directory, const char* name, int flags);
  // With RENAME_NOREPLACE only; fails with EINVAL or ENOSYS where the system, or the build
  // (VK_NO_RENAMEAT2), has no such rename.
  int (*renameat2)(int from_directory, const char* from, int to_directory, const char* to,
                   unsigned flags);
  int (*renameat)(int from_directory, const char* from, int to_directory, const char* to);
  int (*linkat)(int from_directory, const char* from, int to_directory, const char* to, int flags);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*flock)(int fd, int operation);
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
};

// The operating system's own calls.
posix_calls system_posix_calls();

// The table the layer calls through: the operating system's own calls unless a test has
// swapped an entry.
posix_calls& posix_calls_in_use();

}  // namespace vk::platform
