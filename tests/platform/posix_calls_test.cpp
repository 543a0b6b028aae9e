// The POSIX layer's own error branches, reached by putting failing functions into its table
// of system calls: every error reaches the caller as an error, never as an end of file or a
// success, and every fallback does what the call it stands in for would have done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/posix_calls.hpp"
#include "support/case_name.hpp"
#include "support/fault_plan.hpp"
#include "support/file_bytes.hpp"
#include "support/game_dir.hpp"
#include "support/reason.hpp"
#include "vkmaint/game_fixture.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::platform {
namespace {

test::fault_plan<int, std::size_t> plan;

// Whether this call of the swapped function fails; sets errno when it does.
bool fails_now() {
  if (!plan.fails_now()) return false;
  errno = plan.error;
  return true;
}

std::size_t limited(std::size_t n) {
  return plan.limited(n);
}

// Puts the operating system's calls back, whatever a test swapped.
class PosixCalls : public testing::Test {
 protected:
  PosixCalls() { plan = {}; }
  ~PosixCalls() override { posix_calls_in_use() = system_posix_calls(); }

  posix_calls& calls() { return posix_calls_in_use(); }

  // Counts the descriptors opened and closed from now on.
  void count_descriptors() {
    calls().openat = [](int d, const char* name, int flags, mode_t mode) {
      const int fd = ::openat(d, name, flags, mode);
      if (fd >= 0) ++plan.opens;
      return fd;
    };
    calls().close = [](int fd) {
      ++plan.closes;
      return ::close(fd);
    };
  }

  test::scratch_directory dir;
  file_system& fs = dir.files();
};

std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(char('a' + i * 7 % 26));
  return s;
}

// Where renameat2 knows no RENAME_NOREPLACE, a hard link takes its place; where the file
// system has no hard links either, a check for the target and a plain rename. Each way
// renames a free name and never replaces a file that is there.
struct fallback_case {
  const char* name;
  int renameat2_errno;
  int linkat_errno;  // 0: linkat works
};

void PrintTo(const fallback_case& c, std::ostream* os) {
  *os << c.name;
}

class RenameFallback : public PosixCalls, public testing::WithParamInterface<fallback_case> {};

TEST_P(RenameFallback, RenamesAFreeNameAndNeverReplaces) {
  const fallback_case& c = GetParam();
  static int renameat2_errno, linkat_errno;
  renameat2_errno = c.renameat2_errno;
  linkat_errno = c.linkat_errno;
  calls().renameat2 = [](int, const char*, int, const char*, unsigned) {
    errno = renameat2_errno;
    return -1;
  };
  if (c.linkat_errno != 0) {
    calls().linkat = [](int, const char*, int, const char*, int) {
      errno = linkat_errno;
      return -1;
    };
  } else {
    // The link must be what renames here: a plain rename would fail.
    calls().renameat = [](int, const char*, int, const char*) {
      errno = EIO;
      return -1;
    };
  }

  dir.write("VKLOG.DAT", "today");
  dir.write("VKYLOG.DAT", "yesterday");
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::file_exists);
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "yesterday");

  ASSERT_EQ(::unlink(dir.file("VKYLOG.DAT").c_str()), 0);
  EXPECT_FALSE(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"));
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "today");
  EXPECT_FALSE(dir.exists("VKLOG.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Ways, RenameFallback,
                         testing::Values(fallback_case{"link_for_einval", EINVAL, 0},
                                         fallback_case{"link_for_enosys", ENOSYS, 0},
                                         fallback_case{"check_for_eperm", EINVAL, EPERM},
                                         fallback_case{"check_for_enotsup", ENOSYS, ENOTSUP}),
                         test::case_name{});

// Any other failure of a step is the rename's failure; nothing is tried in its place.
TEST_F(PosixCalls, ARenameStepThatFailsOtherwiseFailsTheRename) {
  dir.write("VKLOG.DAT", "today");
  calls().renameat2 = [](int, const char*, int, const char*, unsigned) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::io_error);

  calls().renameat2 = [](int, const char*, int, const char*, unsigned) {
    errno = EINVAL;
    return -1;
  };
  calls().linkat = [](int, const char*, int, const char*, int) {
    errno = EACCES;
    return -1;
  };
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::permission_denied);
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  EXPECT_FALSE(dir.exists("VKYLOG.DAT"));

  // Linked, but the old name stays: the rename did not complete.
  calls().linkat = system_posix_calls().linkat;
  calls().unlinkat = [](int, const char*, int) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::io_error);

  calls() = system_posix_calls();
  dir.write("NEW.DAT", "new");
  dir.write("PLAYER.DAT", "old");
  calls().renameat = [](int, const char*, int, const char*) {
    errno = EXDEV;
    return -1;
  };
  EXPECT_EQ(fs.rename_replace("NEW.DAT", "PLAYER.DAT"), std::errc::cross_device_link);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "old");
}

// A write the system takes only in part, or not at all, or interrupted, goes on until every
// byte is written or it is clear that none will be.
TEST_F(PosixCalls, WritesCompleteOrFail) {
  const std::string content = pattern(200000);  // through the window and around it
  calls().pwrite = [](int fd, const void* from, size_t n, off_t at) {
    return ::pwrite(fd, from, limited(n), at);
  };
  plan.most = 1000;
  EXPECT_FALSE(test::write_whole(fs, "TEMP.DAT", content));
  EXPECT_EQ(dir.read("TEMP.DAT"), content);

  // Every other call is interrupted.
  plan.most = 5000;
  calls().pwrite = [](int fd, const void* from, size_t n, off_t at) -> ssize_t {
    if (++plan.calls % 2 == 1) return errno = EINTR, -1;
    return ::pwrite(fd, from, limited(n), at);
  };
  EXPECT_FALSE(test::write_whole(fs, "TEMP.DAT", content));
  EXPECT_EQ(dir.read("TEMP.DAT"), content);

  // A system that takes no byte and names no error has no room left.
  calls().pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return 0; };
  EXPECT_EQ(test::write_whole(fs, "TEMP.DAT", content), std::errc::no_space_on_device);
}

// The file's own contract: a flush that fails is reported by close, which still gives the
// descriptor back.
TEST_F(PosixCalls, CloseReportsAFailedFlushAndClosesAllTheSame) {
  count_descriptors();
  calls().pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return errno = ENOSPC, -1; };
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  const std::string small = "a record held in the window";
  ASSERT_FALSE(f->write({reinterpret_cast<const unsigned char*>(small.data()), small.size()}));
  EXPECT_EQ(f->close(), std::errc::no_space_on_device);
  EXPECT_EQ(plan.opens, plan.closes);

  // A flush that failed leaves its bytes unwritten: a later sync or close says so again
  // instead of reporting them written.
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write({reinterpret_cast<const unsigned char*>(small.data()), small.size()}));
  EXPECT_EQ(f->flush(), std::errc::no_space_on_device);
  EXPECT_EQ(f->sync(), std::errc::no_space_on_device);
  EXPECT_EQ(f->close(), std::errc::no_space_on_device);

  // A close that fails on its own is reported too.
  calls().pwrite = system_posix_calls().pwrite;
  calls().close = [](int fd) {
    ::close(fd);
    return errno = EIO, -1;
  };
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  EXPECT_EQ(f->close(), std::errc::io_error);
}

// Reads deliver fewer bytes than asked only at the end of the file: a short transfer or an
// interruption is read on, and an error is never an end of file.
TEST_F(PosixCalls, ReadsAreWholeOrFailNeverEndEarly) {
  const std::string content = pattern(300000);
  dir.write("PLAYER.DAT", content);
  calls().pread = [](int fd, void* to, size_t n, off_t at) -> ssize_t {
    if (fails_now()) return -1;
    return ::pread(fd, to, limited(n), at);
  };
  for (const std::size_t want : {std::size_t{834}, std::size_t{large_transfer}, content.size()}) {
    SCOPED_TRACE(want);
    // Short transfers, then every other call interrupted.
    for (const int interrupted : {0, -1}) {
      plan = {.error = EINTR, .failures = interrupted, .fails_from = 1, .most = 777};
      if (interrupted != 0) {
        calls().pread = [](int fd, void* to, size_t n, off_t at) -> ssize_t {
          if (++plan.calls % 2 == 1) return errno = EINTR, -1;
          return ::pread(fd, to, limited(n), at);
        };
      }
      std::unique_ptr<file> f;
      ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
      std::vector<unsigned char> buffer(want);
      const read_result r = f->read(buffer);
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.got, want);
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content.substr(0, want));
    }

    calls().pread = [](int fd, void* to, size_t n, off_t at) -> ssize_t {
      if (fails_now()) return -1;
      return ::pread(fd, to, limited(n), at);
    };
    plan = {.error = EIO, .failures = -1, .fails_from = 2, .most = 777};
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
    std::vector<unsigned char> buffer(want);
    const read_result r = f->read(buffer);
    EXPECT_EQ(r.error, std::errc::io_error);
    EXPECT_LT(r.got, want);
  }
}

// An open whose file cannot be looked at, or whose name cannot be made free for a new file,
// fails and leaves no descriptor open; an interrupted open is made again.
TEST_F(PosixCalls, OpenFailsCleanlyAndRetriesWhenInterrupted) {
  dir.write("PLAYER.DAT", "players");
  count_descriptors();
  calls().fstat = [](int, struct stat*) { return errno = EIO, -1; };
  std::unique_ptr<file> f;
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::read, &f), std::errc::io_error);
  EXPECT_FALSE(f);

  calls().fstat = system_posix_calls().fstat;
  calls().unlinkat = [](int, const char*, int) { return errno = EIO, -1; };
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::write, &f), std::errc::io_error);
  EXPECT_FALSE(f);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
  EXPECT_EQ(plan.opens, 1);
  EXPECT_EQ(plan.closes, 1);

  calls().openat = [](int d, const char* name, int flags, mode_t mode) {
    if (++plan.calls <= 3) return errno = EINTR, -1;
    return ::openat(d, name, flags, mode);
  };
  EXPECT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
  EXPECT_TRUE(f);
}

// A scratch file's name that reappears between its removal and the open (another process
// making the file again) is never opened: the file is made exclusively, so the open fails
// with "file exists", the run stops at it and nothing is replaced. Opened as it is found, the
// stale file's bytes beyond the new copy would end up in PLAYER.DAT.
TEST_F(PosixCalls, AScratchNameThatReappearsBeforeTheOpenIsNeverWrittenThrough) {
  static const std::string stale(player::size * 3, 'S');
  calls().unlinkat = [](int d, const char* name, int flags) {
    const int removed = ::unlinkat(d, name, flags);
    if (removed == 0 && std::string(name) == "NEW.DAT" && ++plan.calls == 1) {
      const int fd = ::openat(d, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      EXPECT_GE(fd, 0);
      EXPECT_EQ(::write(fd, stale.data(), stale.size()), ssize_t(stale.size()));
      ::close(fd);
    }
    return removed;
  };
  std::unique_ptr<file> f;
  dir.write("NEW.DAT", "left by a crashed run");
  EXPECT_EQ(fs.open("NEW.DAT", open_mode::write, &f), std::errc::file_exists);
  EXPECT_FALSE(f);
  EXPECT_TRUE(dir.read("NEW.DAT") == stale) << "the reappeared file was opened";

  plan = {};
  dir.write("VKGAME.DAT", "3 30 2\r\n");
  const test::bytes players =
      test::file_of(std::vector{test::make_player("Stays", 2, 1), test::make_player("Old", 9, 2)});
  dir.write("PLAYER.DAT", players);
  dir.write("VKLOG.DAT", "today");
  dir.write("NEW.DAT", "left by a crashed run");
  std::ostringstream out, err;
  EXPECT_EQ(maint::run_maintenance(fs, out, err), 1);
  EXPECT_TRUE(out.str().ends_with("Error: could not open NEW.DAT file.\n")) << out.str();
  EXPECT_TRUE(test::is_reason(err.str(), "VKMAINT", "NEW.DAT",
                              std::make_error_code(std::errc::file_exists).message()));
  EXPECT_TRUE(dir.read("PLAYER.DAT") == players) << "PLAYER.DAT was replaced";
  EXPECT_TRUE(dir.read("NEW.DAT") == stale) << "the reappeared file was written through";
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  EXPECT_FALSE(dir.exists("VKYLOG.DAT"));
}

// A listing reads the directory through a descriptor of its own: every failure on the way is
// reported with no names and no descriptor left open, and each listing starts at the first
// entry.
TEST_F(PosixCalls, AListingIsWholeOrFailsAndLeavesNoDescriptorOpen) {
  dir.write("PLAYER.DAT", "players");
  dir.write("vkgame.dat", "3 30 14");
  count_descriptors();
  calls().closedir = [](DIR* d) {
    ++plan.closes;
    return ::closedir(d);
  };
  std::vector<std::string> names{"left over"};

  calls().openat = [](int, const char*, int, mode_t) { return errno = EMFILE, -1; };
  EXPECT_EQ(fs.list(&names), std::errc::too_many_files_open);
  EXPECT_TRUE(names.empty());
  count_descriptors();

  calls().fdopendir = [](int) -> DIR* { return errno = ENOMEM, nullptr; };
  EXPECT_EQ(fs.list(&names), std::errc::not_enough_memory);
  calls().fdopendir = system_posix_calls().fdopendir;

  calls().readdir = [](DIR * d) -> struct dirent* {
    if (++plan.calls >= 2) return errno = EIO, nullptr;
    return ::readdir(d);
  };
  names = {"left over"};
  EXPECT_EQ(fs.list(&names), std::errc::io_error);
  EXPECT_TRUE(names.empty());
  calls().readdir = system_posix_calls().readdir;

  calls().closedir = [](DIR* d) {
    ++plan.closes;
    (void)::closedir(d);
    return errno = EIO, -1;
  };
  EXPECT_EQ(fs.list(&names), std::errc::io_error);
  EXPECT_TRUE(names.empty());
  calls().closedir = [](DIR* d) {
    ++plan.closes;
    return ::closedir(d);
  };

  for (int round = 0; round < 2; ++round) {
    ASSERT_FALSE(fs.list(&names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PLAYER.DAT", "vkgame.dat"})) << round;
  }
  EXPECT_EQ(plan.opens, 5);
  EXPECT_EQ(plan.closes, plan.opens);
}

// Syncs report the device's errors; a directory the file system cannot sync is as durable as
// it gets.
TEST_F(PosixCalls, SyncsReportErrorsButADirectoryWithoutSyncIsNoFailure) {
  static int fsync_errno;
  calls().fsync = [](int) { return errno = fsync_errno, -1; };
  fsync_errno = EIO;
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  EXPECT_EQ(f->sync(), std::errc::io_error);
  EXPECT_EQ(fs.sync_directory(), std::errc::io_error);
  fsync_errno = EINVAL;
  EXPECT_FALSE(fs.sync_directory());
}

TEST_F(PosixCalls, AFailedDeleteLeavesTheFile) {
  dir.write("VKYLOG.DAT", "yesterday");
  calls().unlinkat = [](int, const char*, int) { return errno = EBUSY, -1; };
  EXPECT_EQ(fs.remove("VKYLOG.DAT"), std::errc::device_or_resource_busy);
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "yesterday");
}

// Only root may give a file away: anyone else keeps it and still sets its mode. Any other
// failure of either step is reported.
TEST_F(PosixCalls, OwnerAndModeAreSetWherePermitted) {
  static int fchown_errno;
  calls().fchown = [](int, uid_t, gid_t) { return errno = fchown_errno, -1; };
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  file_status like;
  like.mode = 0640;
  fchown_errno = EPERM;
  EXPECT_FALSE(f->take_owner_and_mode(like));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("NEW.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  fchown_errno = EIO;
  EXPECT_EQ(f->take_owner_and_mode(like), std::errc::io_error);
  calls().fchown = [](int, uid_t, gid_t) { return 0; };
  calls().fchmod = [](int, mode_t) { return errno = EROFS, -1; };
  EXPECT_EQ(f->take_owner_and_mode(like), std::errc::read_only_file_system);
}

// The lock is waited for while another run holds it, through interruptions; a lock the
// system refuses otherwise is a failure at once.
TEST_F(PosixCalls, TheLockIsWaitedForAndItsFailuresReported) {
  calls().flock = [](int fd, int operation) {
    ++plan.calls;
    if (plan.calls % 2 == 1) return errno = EINTR, -1;
    if (plan.calls < 6) return errno = EWOULDBLOCK, -1;
    return ::flock(fd, operation);
  };
  EXPECT_FALSE(fs.lock(std::chrono::seconds(10)));
  EXPECT_EQ(plan.calls, 6);

  calls().flock = [](int, int) { return errno = ENOLCK, -1; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fs.lock(std::chrono::seconds(10)), std::errc::no_lock_available);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The directory is opened once: every name is looked up in it, wherever the process goes and
// whatever becomes of the path it was opened by.
TEST_F(PosixCalls, NamesStayInTheDirectoryOpened) {
  test::scratch_directory elsewhere;
  const std::string moved = elsewhere.file("moved");
  ASSERT_EQ(::rename(dir.path().c_str(), moved.c_str()), 0);
  EXPECT_FALSE(test::write_whole(fs, "PLAYER.DAT", "players"));
  EXPECT_EQ(elsewhere.read("moved/PLAYER.DAT"), "players");
  ASSERT_EQ(::rename(moved.c_str(), dir.path().c_str()), 0);

  // No name leads out of it.
  std::unique_ptr<file> f;
  for (const char* name : {"../PLAYER.DAT", "/tmp/PLAYER.DAT", "", ".", ".."})
    EXPECT_EQ(fs.open(name, open_mode::write, &f), std::errc::invalid_argument) << name;
  EXPECT_EQ(fs.rename_replace("PLAYER.DAT", "../PLAYER.DAT"), std::errc::invalid_argument);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
}

// A directory that cannot be opened gives a file system whose every operation fails the same
// way, so a run there ends as where none of its files can be opened.
TEST_F(PosixCalls, ADirectoryThatCannotBeOpenedIsUnavailable) {
  std::unique_ptr<file_system> opened;
  EXPECT_EQ(open_directory(dir.file("none"), &opened), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(opened);
  const auto unavailable = open_directory_or_unavailable(dir.file("none"));
  std::unique_ptr<file> f;
  EXPECT_EQ(unavailable->open("VKGAME.DAT", open_mode::read, &f),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(unavailable->sync_directory(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace vk::platform
