// The Windows layer's own error branches, reached by putting failing functions into its table
// of Win32 calls: every error reaches the caller as an error, never as an end of file or a
// success, every handle opened is closed once, and a file under a data file's name that is
// not a plain file on the disk is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file_system.hpp"
#include "platform/replace.hpp"
#include "platform/windows_calls.hpp"
#include "support/case_name.hpp"
#include "support/fault_plan.hpp"
#include "support/file_bytes.hpp"
#include "support/game_dir.hpp"

namespace vk::platform {
namespace {

test::fault_plan<DWORD, DWORD> plan;

// Whether this call of the swapped function fails; sets the last error when it does.
bool fails_now() {
  if (!plan.fails_now()) return false;
  ::SetLastError(plan.error);
  return true;
}

DWORD limited(DWORD n) {
  return plan.limited(n);
}

std::string pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(char('a' + i * 7 % 26));
  return s;
}

// Puts the system's calls back, whatever a test swapped.
class WindowsCalls : public testing::Test {
 protected:
  WindowsCalls() { plan = {}; }
  ~WindowsCalls() override { windows_calls_in_use() = system_windows_calls(); }

  static windows_calls& calls() { return windows_calls_in_use(); }
  static windows_calls system() { return system_windows_calls(); }

  // Counts the handles of files opened and closed from now on.
  static void count_handles() {
    calls().CreateFileW = [](const wchar_t* name, DWORD access, DWORD share,
                             SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                             HANDLE template_file) {
      const HANDLE h = system_windows_calls().CreateFileW(name, access, share, security,
                                                          disposition, flags, template_file);
      if (h != INVALID_HANDLE_VALUE) ++plan.opens;
      return h;
    };
    calls().CloseHandle = [](HANDLE h) {
      ++plan.closes;
      return system_windows_calls().CloseHandle(h);
    };
  }

  test::scratch_directory dir;
  file_system& fs = dir.files();
};

// A file the system tells nothing of is not opened, and its handle is closed.
struct status_case {
  const char* name;
  void (*fail)(windows_calls& calls);
};

void PrintTo(const status_case& c, std::ostream* os) {
  *os << c.name;
}

class FailedLookAt : public WindowsCalls, public testing::WithParamInterface<status_case> {};

TEST_P(FailedLookAt, FailsTheOpenAndTheStatus) {
  dir.write("PLAYER.DAT", "players");
  std::unique_ptr<file> opened;
  ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &opened));
  count_handles();
  plan.error = ERROR_IO_DEVICE;
  GetParam().fail(calls());
  file_status s;
  EXPECT_EQ(fs.status("PLAYER.DAT", &s), std::errc::io_error);
  EXPECT_EQ(opened->status(&s), std::errc::io_error);
  std::unique_ptr<file> f;
  for (const open_mode mode : {open_mode::read, open_mode::update, open_mode::write}) {
    EXPECT_EQ(fs.open("PLAYER.DAT", mode, &f), std::errc::io_error) << int(mode);
    EXPECT_FALSE(f);
  }
  EXPECT_EQ(plan.closes, plan.opens);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
}

INSTANTIATE_TEST_SUITE_P(WindowsCalls, FailedLookAt,
                         testing::Values(status_case{"information",
                                                     [](windows_calls& calls) {
                                                       calls.GetFileInformationByHandle =
                                                           [](HANDLE,
                                                              BY_HANDLE_FILE_INFORMATION*) -> BOOL {
                                                         return fails_now() ? FALSE : TRUE;
                                                       };
                                                     }},
                                         status_case{"basic_information",
                                                     [](windows_calls& calls) {
                                                       calls.GetFileInformationByHandleEx =
                                                           [](HANDLE, FILE_INFO_BY_HANDLE_CLASS,
                                                              void*, DWORD) -> BOOL {
                                                         return fails_now() ? FALSE : TRUE;
                                                       };
                                                     }}),
                         test::case_name{});

// The read-only attribute is set through the file's own handle; a failure to read or set it
// is reported and leaves the attribute as it was.
TEST_F(WindowsCalls, TheAttributeThatCannotBeSetIsReported) {
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  file_status like;
  ASSERT_FALSE(f->status(&like));
  like.mode = 0444;
  calls().SetFileInformationByHandle = [](HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD) -> BOOL {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  };
  EXPECT_EQ(f->take_owner_and_mode(like), std::errc::permission_denied);
  calls() = system();
  calls().GetFileInformationByHandleEx = [](HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*,
                                            DWORD) -> BOOL {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  };
  EXPECT_EQ(f->take_owner_and_mode(like), std::errc::io_error);
  calls() = system();
  file_status now;
  ASSERT_FALSE(f->status(&now));
  EXPECT_EQ(now.mode, 0666u);
  ASSERT_FALSE(f->close());
}

// A WriteFile that fails has written nothing the file may count on, whatever it stored in
// the count of bytes: each way of sending the window to the system reports it.
struct write_failure_case {
  const char* name;
  std::error_code (*send)(file& f);
};

void PrintTo(const write_failure_case& c, std::ostream* os) {
  *os << c.name;
}

class FailedWrite : public WindowsCalls, public testing::WithParamInterface<write_failure_case> {};

TEST_P(FailedWrite, IsReportedAndNeverTakenAsWritten) {
  count_handles();
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(test::as_bytes("a record held in the window")));
  calls().WriteFile = [](HANDLE, const void*, DWORD n, DWORD* put, OVERLAPPED*) -> BOOL {
    *put = n;  // said written, but the call failed
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  };
  EXPECT_EQ(GetParam().send(*f), std::errc::io_error);
  f.reset();
  EXPECT_EQ(plan.closes, plan.opens);
  EXPECT_EQ(dir.read("NEW.DAT"), "");
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, FailedWrite,
    testing::Values(write_failure_case{"flush", [](file& f) { return f.flush(); }},
                    write_failure_case{"close", [](file& f) { return f.close(); }},
                    write_failure_case{"sync", [](file& f) { return f.sync(); }}),
    test::case_name{});

// A write the system takes only in part goes on until every byte is written; one that takes
// no byte and names no error has no room left.
TEST_F(WindowsCalls, WritesCompleteOrFail) {
  const std::string content = pattern(200000);  // through the window and around it
  calls().WriteFile = [](HANDLE h, const void* from, DWORD n, DWORD* put, OVERLAPPED* at) {
    ++plan.calls;
    return system_windows_calls().WriteFile(h, from, limited(n), put, at);
  };
  plan.most = 1000;
  EXPECT_FALSE(test::write_whole(fs, "TEMP.DAT", content));
  EXPECT_EQ(dir.read("TEMP.DAT"), content);
  EXPECT_GE(plan.calls, 200);

  calls().WriteFile = [](HANDLE, const void*, DWORD, DWORD* put, OVERLAPPED*) -> BOOL {
    *put = 0;
    return TRUE;
  };
  EXPECT_EQ(test::write_whole(fs, "TEMP.DAT", content), std::errc::no_space_on_device);
  EXPECT_EQ(test::write_whole(fs, "TEMP.DAT", "small"), std::errc::no_space_on_device);
}

// Reads deliver fewer bytes than asked only at the end of the file: a short transfer is read
// on, and a failure is never an end of file, unless the system says it is one.
TEST_F(WindowsCalls, ReadsAreWholeOrFailNeverEndEarly) {
  const std::string content = pattern(300000);
  dir.write("PLAYER.DAT", content);
  calls().ReadFile = [](HANDLE h, void* to, DWORD n, DWORD* got, OVERLAPPED* at) -> BOOL {
    if (fails_now()) return *got = n, FALSE;  // a count that is not to be believed
    return system_windows_calls().ReadFile(h, to, limited(n), got, at);
  };
  for (const std::size_t want : {std::size_t{834}, std::size_t{large_transfer}, content.size()}) {
    SCOPED_TRACE(want);
    plan = {.fails_from = 1 << 30, .most = 777};
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
    std::vector<unsigned char> buffer(want);
    read_result r = f->read(buffer);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.got, want);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content.substr(0, want));

    for (const int from : {1, 2}) {
      plan = {.error = ERROR_IO_DEVICE, .fails_from = from, .most = 777};
      ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
      r = f->read(buffer);
      EXPECT_EQ(r.error, std::errc::io_error) << from;
      EXPECT_LT(r.got, want) << from;
    }

    // The end of the file, said as an error: no error, and nothing more to read.
    plan = {.error = ERROR_HANDLE_EOF, .fails_from = 2, .most = 777};
    ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
    r = f->read(buffer);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.got, 777u);
  }
}

TEST_F(WindowsCalls, SyncAndCloseReportTheirOwnFailures) {
  calls().FlushFileBuffers = [](HANDLE) -> BOOL {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  };
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(test::as_bytes("players")));
  EXPECT_EQ(f->sync(), std::errc::io_error);
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("NEW.DAT"), "players");

  // A close that fails is reported, and the handle it gave back is not closed again.
  calls() = system();
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::update, &f));
  calls().CloseHandle = [](HANDLE h) -> BOOL {
    ++plan.closes;
    (void)system_windows_calls().CloseHandle(h);
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  };
  EXPECT_EQ(f->close(), std::errc::io_error);
  f.reset();
  EXPECT_EQ(plan.closes, 1);
}

// Each step of a replacement that fails through its call is the step replace_with_scratch
// names, and the data file stays as it was.
struct replace_case {
  const char* name;
  void (*fail)(windows_calls& calls);
  DWORD error;
  bool held_open;  // the game holds the data file open for reading, deleting not shared
  replace_step step;
  std::errc why;
};

void PrintTo(const replace_case& c, std::ostream* os) {
  *os << c.name;
}

void fail_flush(windows_calls& calls) {
  calls.FlushFileBuffers = [](HANDLE) -> BOOL { return fails_now() ? FALSE : TRUE; };
}
void fail_close(windows_calls& calls) {
  calls.CloseHandle = [](HANDLE h) -> BOOL {
    (void)system_windows_calls().CloseHandle(h);
    return fails_now() ? FALSE : TRUE;
  };
}
void fail_write(windows_calls& calls) {
  calls.WriteFile = [](HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*) -> BOOL {
    return fails_now() ? FALSE : TRUE;
  };
}
void fail_move(windows_calls& calls) {
  calls.MoveFileExW = [](const wchar_t*, const wchar_t*, DWORD) -> BOOL {
    return fails_now() ? FALSE : TRUE;
  };
}
// The move is refused, and so is every open for deleting: not because the file is in use.
void fail_move_and_delete(windows_calls& calls) {
  fail_move(calls);
  calls.CreateFileW = [](const wchar_t* name, DWORD access, DWORD share,
                         SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                         HANDLE template_file) {
    if (access != DELETE)
      return system_windows_calls().CreateFileW(name, access, share, security, disposition, flags,
                                                template_file);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  };
}
void fail_nothing(windows_calls&) {}

class FailedReplaceStep : public WindowsCalls, public testing::WithParamInterface<replace_case> {};

TEST_P(FailedReplaceStep, NamesTheStepAndLeavesTheTarget) {
  const replace_case& c = GetParam();
  dir.write("VKWIN.DAT", "old");
  HANDLE game = INVALID_HANDLE_VALUE;
  if (c.held_open) {
    const std::wstring path = std::filesystem::path(dir.file("VKWIN.DAT")).wstring();
    game = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
  }
  std::unique_ptr<file> scratch;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &scratch));
  ASSERT_FALSE(scratch->write(test::as_bytes("new")));
  plan.error = c.error;
  c.fail(calls());
  std::error_code why;
  EXPECT_EQ(
      replace_with_scratch(fs, std::move(scratch), "TEMP.DAT", "VKWIN.DAT", std::nullopt, &why),
      c.step);
  EXPECT_EQ(why, c.why) << why.message();
  calls() = system();
  if (game != INVALID_HANDLE_VALUE) ::CloseHandle(game);
  EXPECT_EQ(dir.read("VKWIN.DAT"), "old");
  EXPECT_TRUE(dir.exists("TEMP.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, FailedReplaceStep,
    testing::Values(
        replace_case{"flush_fails", fail_flush, ERROR_IO_DEVICE, false, replace_step::write_scratch,
                     std::errc::io_error},
        replace_case{"close_fails", fail_close, ERROR_IO_DEVICE, false, replace_step::write_scratch,
                     std::errc::io_error},
        replace_case{"write_fails_disk_full", fail_write, ERROR_DISK_FULL, false,
                     replace_step::write_scratch, std::errc::no_space_on_device},
        // Refused, and no other program holds the file: it may not give up its place.
        replace_case{"move_access_denied", fail_move, ERROR_ACCESS_DENIED, false,
                     replace_step::erase_target, std::errc::permission_denied},
        replace_case{"move_and_delete_access_denied", fail_move_and_delete, ERROR_ACCESS_DENIED,
                     false, replace_step::erase_target, std::errc::permission_denied},
        // Refused because the game holds the file open: the file in use is the cause.
        replace_case{"move_access_denied_held_open", fail_nothing, 0, true, replace_step::rename,
                     std::errc::device_or_resource_busy},
        replace_case{"move_disk_full", fail_move, ERROR_DISK_FULL, false, replace_step::rename,
                     std::errc::no_space_on_device},
        // Held open, but the move failed for a cause of its own: that cause is reported.
        replace_case{"move_disk_full_held_open", fail_move, ERROR_DISK_FULL, true,
                     replace_step::rename, std::errc::no_space_on_device},
        replace_case{"move_sharing_violation", fail_move, ERROR_SHARING_VIOLATION, false,
                     replace_step::rename, std::errc::device_or_resource_busy},
        replace_case{"move_not_same_device", fail_move, ERROR_NOT_SAME_DEVICE, false,
                     replace_step::rename, std::errc::cross_device_link}),
    test::case_name{});

// A link or a device under the name of the file to replace keeps its place; so does the
// file a new one was to take the place of.
TEST_F(WindowsCalls, NoLinkOrDeviceIsReplaced) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "device");
    dir.write("NEW.DAT", "new");
    dir.write("PLAYER.DAT", "players");
    if (link) {
      calls().GetFileInformationByHandle = [](HANDLE h, BY_HANDLE_FILE_INFORMATION* info) -> BOOL {
        if (!system_windows_calls().GetFileInformationByHandle(h, info)) return FALSE;
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        return TRUE;
      };
    } else {
      calls().GetFileType = [](HANDLE) -> DWORD { return FILE_TYPE_CHAR; };
    }
    EXPECT_EQ(fs.rename_replace("NEW.DAT", "PLAYER.DAT"),
              link ? std::error_code(refusal::symbolic_link)
                   : std::error_code(refusal::not_a_regular_file));
    calls() = system();
    EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
    EXPECT_EQ(dir.read("NEW.DAT"), "new");
  }
}

// A link is removed itself, never what it leads to: one to a directory as a directory, any
// other as a file.
TEST_F(WindowsCalls, ALinkIsRemovedAsWhatItLeadsTo) {
  calls().GetFileInformationByHandle = [](HANDLE h, BY_HANDLE_FILE_INFORMATION* info) -> BOOL {
    if (!system_windows_calls().GetFileInformationByHandle(h, info)) return FALSE;
    info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return TRUE;
  };
  calls().RemoveDirectoryW = [](const wchar_t* name) -> BOOL {
    ++plan.calls;  // the entry is a file here: it goes as the link would
    return system_windows_calls().DeleteFileW(name);
  };
  calls().DeleteFileW = [](const wchar_t* name) -> BOOL {
    ++plan.deletes;
    return system_windows_calls().DeleteFileW(name);
  };
  for (const DWORD leads_to : {DWORD(FILE_ATTRIBUTE_DIRECTORY), DWORD(FILE_ATTRIBUTE_NORMAL)}) {
    SCOPED_TRACE(leads_to);
    plan = {.attribute = leads_to};
    calls().GetFileAttributesW = [](const wchar_t*) -> DWORD {
      return plan.attribute | FILE_ATTRIBUTE_REPARSE_POINT;
    };
    dir.write("VKYLOG.DAT", "yesterday");
    EXPECT_FALSE(fs.remove("VKYLOG.DAT"));
    EXPECT_FALSE(dir.exists("VKYLOG.DAT"));
    const bool as_directory = leads_to == FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_EQ(plan.calls, as_directory ? 1 : 0);
    EXPECT_EQ(plan.deletes, as_directory ? 0 : 1);
  }
}

// A directory under a file's name is a directory to every open, and stays.
TEST_F(WindowsCalls, ADirectoryIsOpenedAsNoFile) {
  std::filesystem::create_directory(dir.file("SUB.DAT"));
  std::unique_ptr<file> f;
  for (const open_mode mode : {open_mode::read, open_mode::update, open_mode::write}) {
    EXPECT_EQ(fs.open("SUB.DAT", mode, &f), std::errc::is_a_directory) << int(mode);
    EXPECT_FALSE(f);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("SUB.DAT")));
}

// A new file takes no name the system will not free.
TEST_F(WindowsCalls, ANameThatCannotBeClearedTakesNoNewFile) {
  std::unique_ptr<file> f;
  dir.write("PLAYER.DAT", "players");
  calls().DeleteFileW = [](const wchar_t*) -> BOOL {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  };
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::write, &f), std::errc::permission_denied);
  EXPECT_FALSE(f);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
}

// A directory that cannot be opened, looked at or named gives no file system, and leaves no
// handle open.
struct directory_case {
  const char* name;
  void (*fail)(windows_calls& calls);
  bool is_file;  // the path names a file, not a directory
  std::errc error;
};

void PrintTo(const directory_case& c, std::ostream* os) {
  *os << c.name;
}

class FailedDirectoryOpen : public WindowsCalls,
                            public testing::WithParamInterface<directory_case> {};

TEST_P(FailedDirectoryOpen, GivesNoFileSystem) {
  const directory_case& c = GetParam();
  dir.write("PLAYER.DAT", "players");
  count_handles();
  plan.error = ERROR_IO_DEVICE;
  c.fail(calls());
  std::unique_ptr<file_system> opened;
  EXPECT_EQ(open_directory(c.is_file ? dir.file("PLAYER.DAT") : dir.path(), &opened), c.error);
  EXPECT_FALSE(opened);
  EXPECT_EQ(plan.closes, plan.opens);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, FailedDirectoryOpen,
    testing::Values(directory_case{"not_found",
                                   [](windows_calls& calls) {
                                     calls.CreateFileW = [](const wchar_t*, DWORD, DWORD,
                                                            SECURITY_ATTRIBUTES*, DWORD, DWORD,
                                                            HANDLE) {
                                       ::SetLastError(ERROR_PATH_NOT_FOUND);
                                       return INVALID_HANDLE_VALUE;
                                     };
                                   },
                                   false, std::errc::no_such_file_or_directory},
                    directory_case{"information",
                                   [](windows_calls& calls) {
                                     calls.GetFileInformationByHandle =
                                         [](HANDLE, BY_HANDLE_FILE_INFORMATION*) -> BOOL {
                                       return fails_now() ? FALSE : TRUE;
                                     };
                                   },
                                   false, std::errc::io_error},
                    directory_case{"final_path",
                                   [](windows_calls& calls) {
                                     calls.GetFinalPathNameByHandleW = [](HANDLE, wchar_t*, DWORD,
                                                                          DWORD) -> DWORD {
                                       ::SetLastError(plan.error);
                                       return 0;
                                     };
                                   },
                                   false, std::errc::io_error},
                    directory_case{"a_file", [](windows_calls&) {}, true,
                                   std::errc::not_a_directory}),
    test::case_name{});

// A path longer than the first buffer is asked for again in the size the system names.
TEST_F(WindowsCalls, ALongDirectoryPathIsAskedForAgain) {
  calls().GetFinalPathNameByHandleW = [](HANDLE h, wchar_t* path, DWORD size,
                                         DWORD flags) -> DWORD {
    if (++plan.calls == 1) return size + 100;  // the size it needs, terminator and all
    return system_windows_calls().GetFinalPathNameByHandleW(h, path, size, flags);
  };
  std::unique_ptr<file_system> opened;
  ASSERT_FALSE(open_directory(dir.path(), &opened));
  EXPECT_EQ(plan.calls, 2);
  std::unique_ptr<file> f;
  ASSERT_FALSE(opened->open("PLAYER.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(test::as_bytes("players")));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
}

// Windows' failures as the generic ones they are, whichever call reports them; a failure
// with no generic name keeps its number and reads as one line.
struct mapping_case {
  const char* name;
  DWORD error;
  std::optional<std::errc> as;  // none: the error stays Windows' own
};

void PrintTo(const mapping_case& c, std::ostream* os) {
  *os << c.name;
}

class ErrorMapping : public WindowsCalls, public testing::WithParamInterface<mapping_case> {};

TEST_P(ErrorMapping, ReachesTheCallerAsTheGenericFailure) {
  const mapping_case& c = GetParam();
  dir.write("PLAYER.DAT", "players");
  plan.error = c.error;
  calls().CreateFileW = [](const wchar_t*, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD,
                           HANDLE) {
    ::SetLastError(plan.error);
    return INVALID_HANDLE_VALUE;
  };
  calls().DeleteFileW = [](const wchar_t*) -> BOOL {
    ::SetLastError(plan.error);
    return FALSE;
  };
  std::unique_ptr<file> f;
  file_status s;
  const std::error_code opened = fs.open("PLAYER.DAT", open_mode::read, &f);
  const std::error_code looked = fs.status("PLAYER.DAT", &s);
  calls().CreateFileW = system().CreateFileW;
  const std::error_code removed = fs.remove("PLAYER.DAT");
  EXPECT_FALSE(f);
  for (const std::error_code& e : {opened, looked, removed}) {
    if (c.as) {
      EXPECT_EQ(e, *c.as) << e.message();
      continue;
    }
    EXPECT_EQ(e.value(), int(c.error));
    EXPECT_STREQ(e.category().name(), "windows");
    const std::string message = e.message();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), '.') << message;
  }
  EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, ErrorMapping,
    testing::Values(
        mapping_case{"sharing_violation", ERROR_SHARING_VIOLATION,
                     std::errc::device_or_resource_busy},
        mapping_case{"lock_violation", ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
        mapping_case{"disk_full", ERROR_DISK_FULL, std::errc::no_space_on_device},
        mapping_case{"handle_disk_full", ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
        mapping_case{"file_not_found", ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
        mapping_case{"path_not_found", ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
        mapping_case{"access_denied", ERROR_ACCESS_DENIED, std::errc::permission_denied},
        mapping_case{"write_protect", ERROR_WRITE_PROTECT, std::errc::permission_denied},
        mapping_case{"invalid_drive", ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
        mapping_case{"bad_network_path", ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
        mapping_case{"file_exists", ERROR_FILE_EXISTS, std::errc::file_exists},
        mapping_case{"already_exists", ERROR_ALREADY_EXISTS, std::errc::file_exists},
        mapping_case{"not_same_device", ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
        mapping_case{"directory_not_empty", ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
        mapping_case{"invalid_name", ERROR_INVALID_NAME, std::errc::invalid_argument},
        mapping_case{"bad_path_name", ERROR_BAD_PATHNAME, std::errc::invalid_argument},
        mapping_case{"name_too_long", ERROR_FILENAME_EXCED_RANGE, std::errc::invalid_argument},
        mapping_case{"not_enough_memory", ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
        mapping_case{"out_of_memory", ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
        mapping_case{"invalid_function", ERROR_INVALID_FUNCTION, std::errc::not_supported},
        mapping_case{"not_supported", ERROR_NOT_SUPPORTED, std::errc::not_supported},
        mapping_case{"crc", ERROR_CRC, std::errc::io_error},
        mapping_case{"device_failure", ERROR_IO_DEVICE, std::errc::io_error},
        mapping_case{"general_failure", ERROR_GEN_FAILURE, std::errc::io_error},
        mapping_case{"not_ready", ERROR_NOT_READY, std::errc::io_error},
        mapping_case{"network_name_gone", ERROR_NETNAME_DELETED, std::nullopt},
        mapping_case{"code_without_words", 0x20001234, std::nullopt}),
    test::case_name{});

// The holder of an abandoned lock died: the lock is ours. A wait that fails is no wait.
TEST_F(WindowsCalls, TheLockIsTakenFromTheDeadAndItsFailuresReported) {
  calls().WaitForSingleObject = [](HANDLE h, DWORD milliseconds) -> DWORD {
    const DWORD got = system_windows_calls().WaitForSingleObject(h, milliseconds);
    return got == WAIT_OBJECT_0 ? WAIT_ABANDONED : got;
  };
  ASSERT_FALSE(fs.lock(std::chrono::milliseconds(1000)));
  calls() = system();
  std::unique_ptr<file_system> other;
  ASSERT_FALSE(open_directory(dir.path(), &other));
  EXPECT_EQ(other->lock(std::chrono::milliseconds(50)), std::errc::resource_unavailable_try_again);
}

TEST_F(WindowsCalls, ALockThatCannotBeWaitedForFailsAtOnce) {
  calls().WaitForSingleObject = [](HANDLE, DWORD) -> DWORD {
    ++plan.calls;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fs.lock(std::chrono::seconds(10)), std::errc::permission_denied);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(plan.calls, 1);

  calls() = system();
  calls().CreateMutexW = [](SECURITY_ATTRIBUTES*, BOOL, const wchar_t*) -> HANDLE {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  };
  EXPECT_EQ(fs.lock(std::chrono::seconds(10)), std::errc::permission_denied);
  // Nothing was taken: the next lock is the first.
  calls() = system();
  EXPECT_FALSE(fs.lock(std::chrono::milliseconds(0)));
}

TEST_F(WindowsCalls, ALockHeldElsewhereIsWaitedForUntilTheDeadline) {
  calls().WaitForSingleObject = [](HANDLE, DWORD milliseconds) -> DWORD {
    ++plan.calls;
    ::Sleep(milliseconds);
    return WAIT_TIMEOUT;
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fs.lock(std::chrono::milliseconds(200)), std::errc::resource_unavailable_try_again);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_GT(plan.calls, 1);
  calls() = system();
  EXPECT_FALSE(fs.lock(std::chrono::milliseconds(0)));
}

// A listing is whole or fails with no names; a directory with nothing in it lists nothing.
struct list_case {
  const char* name;
  DWORD first_error;  // 0: FindFirstFileExW works
  DWORD end_error;    // the last error the search ends with, after the last entry
  std::optional<std::errc> fails;
};

void PrintTo(const list_case& c, std::ostream* os) {
  *os << c.name;
}

class Listing : public WindowsCalls, public testing::WithParamInterface<list_case> {};

TEST_P(Listing, IsWholeOrFailsWithNoNames) {
  const list_case& c = GetParam();
  dir.write("PLAYER.DAT", "players");
  dir.write("vkgame.dat", "3 30 14");
  plan = {.error = c.first_error, .end_error = c.end_error};
  if (c.first_error != 0) {
    calls().FindFirstFileExW = [](const wchar_t*, FINDEX_INFO_LEVELS, void*, FINDEX_SEARCH_OPS,
                                  void*, DWORD) {
      ::SetLastError(plan.error);
      return INVALID_HANDLE_VALUE;
    };
  }
  calls().FindNextFileW = [](HANDLE search, WIN32_FIND_DATAW* entry) -> BOOL {
    if (system_windows_calls().FindNextFileW(search, entry)) return TRUE;
    if (::GetLastError() == ERROR_NO_MORE_FILES) ::SetLastError(plan.end_error);
    return FALSE;
  };
  calls().FindClose = [](HANDLE search) {
    ++plan.closes;
    return system_windows_calls().FindClose(search);
  };
  std::vector<std::string> names{"left over"};
  const std::error_code e = fs.list(&names);
  if (c.fails) {
    EXPECT_EQ(e, *c.fails) << e.message();
    EXPECT_TRUE(names.empty());
  } else {
    EXPECT_FALSE(e) << e.message();
    std::sort(names.begin(), names.end());
    const std::vector<std::string> all{"PLAYER.DAT", "vkgame.dat"};
    EXPECT_EQ(names, c.first_error != 0 ? std::vector<std::string>{} : all);
  }
  EXPECT_EQ(plan.closes, c.first_error != 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, Listing,
    testing::Values(
        list_case{"no_more_files", 0, ERROR_NO_MORE_FILES, std::nullopt},
        list_case{"device_failure", 0, ERROR_IO_DEVICE, std::errc::io_error},
        list_case{"access_denied", 0, ERROR_ACCESS_DENIED, std::errc::permission_denied},
        list_case{"nothing_found", ERROR_FILE_NOT_FOUND, 0, std::nullopt},
        list_case{"search_refused", ERROR_ACCESS_DENIED, 0, std::errc::permission_denied}),
    test::case_name{});

TEST_F(WindowsCalls, AnEmptyDirectoryListsNothing) {
  std::vector<std::string> names{"left over"};
  ASSERT_FALSE(fs.list(&names));
  EXPECT_TRUE(names.empty());
}

// What opens under a file's name but is no file on the disk (a device), or is a link (a
// reparse point), is refused where it would be written, and its handle closed; so is what
// became a directory or read-only between the look at the name and the open.
enum class seen_as { device, reparse_point, directory, read_only };

struct open_case {
  const char* name;
  seen_as kind;
  int from_call;  // 2: the name changed hands after it was looked at, before it was opened
  open_mode mode;
  std::optional<std::error_code> refused;  // none: opened, and the file read through
};

void PrintTo(const open_case& c, std::ostream* os) {
  *os << c.name;
}

class OpenOfNoPlainFile : public WindowsCalls, public testing::WithParamInterface<open_case> {};

TEST_P(OpenOfNoPlainFile, IsRefusedForWritingAndLeavesNoHandleOpen) {
  const open_case& c = GetParam();
  dir.write("PLAYER.DAT", "players");
  count_handles();
  plan.fails_from = c.from_call;
  if (c.kind == seen_as::device) {
    calls().GetFileType = [](HANDLE h) -> DWORD {
      return ++plan.calls < plan.fails_from ? system_windows_calls().GetFileType(h)
                                            : DWORD(FILE_TYPE_CHAR);
    };
  } else {
    plan.attribute = c.kind == seen_as::reparse_point ? DWORD(FILE_ATTRIBUTE_REPARSE_POINT)
                     : c.kind == seen_as::directory   ? DWORD(FILE_ATTRIBUTE_DIRECTORY)
                                                      : DWORD(FILE_ATTRIBUTE_READONLY);
    calls().GetFileInformationByHandle = [](HANDLE h, BY_HANDLE_FILE_INFORMATION* info) -> BOOL {
      if (!system_windows_calls().GetFileInformationByHandle(h, info)) return FALSE;
      if (++plan.calls >= plan.fails_from) info->dwFileAttributes |= plan.attribute;
      return TRUE;
    };
  }
  std::unique_ptr<file> f;
  const std::error_code e = fs.open("PLAYER.DAT", c.mode, &f);
  if (c.refused) {
    EXPECT_EQ(e, *c.refused) << e.message();
    EXPECT_FALSE(f);
  } else {
    ASSERT_FALSE(e) << e.message();
    ASSERT_TRUE(f);
    std::vector<unsigned char> buffer(100);
    const read_result r = f->read(buffer);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + std::ptrdiff_t(r.got)), "players");
    f.reset();
  }
  EXPECT_GT(plan.opens, 0);
  EXPECT_EQ(plan.closes, plan.opens);
  if (c.mode != open_mode::write) {
    EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsCalls, OpenOfNoPlainFile,
    testing::Values(
        open_case{"device_read", seen_as::device, 1, open_mode::read, refusal::not_a_regular_file},
        open_case{"device_update", seen_as::device, 1, open_mode::update,
                  refusal::not_a_regular_file},
        open_case{"device_write", seen_as::device, 1, open_mode::write,
                  refusal::not_a_regular_file},
        open_case{"device_update_once_looked_at", seen_as::device, 2, open_mode::update,
                  refusal::not_a_regular_file},
        open_case{"device_write_once_looked_at", seen_as::device, 2, open_mode::write,
                  refusal::not_a_regular_file},
        open_case{"link_read", seen_as::reparse_point, 1, open_mode::read, std::nullopt},
        open_case{"link_update", seen_as::reparse_point, 1, open_mode::update,
                  refusal::symbolic_link},
        open_case{"link_write", seen_as::reparse_point, 1, open_mode::write,
                  refusal::symbolic_link},
        open_case{"link_update_once_looked_at", seen_as::reparse_point, 2, open_mode::update,
                  refusal::symbolic_link},
        open_case{"directory_read_once_looked_at", seen_as::directory, 2, open_mode::read,
                  std::make_error_code(std::errc::is_a_directory)},
        open_case{"directory_update_once_looked_at", seen_as::directory, 2, open_mode::update,
                  std::make_error_code(std::errc::is_a_directory)},
        open_case{"directory_write_once_looked_at", seen_as::directory, 2, open_mode::write,
                  std::make_error_code(std::errc::is_a_directory)},
        open_case{"read_only_update_once_looked_at", seen_as::read_only, 2, open_mode::update,
                  refusal::write_protected}),
    test::case_name{});

}  // namespace
}  // namespace vk::platform
