// The file_system of Windows: Win32 calls on names in one open directory, each made through
// the table of windows_calls.hpp.
//
// The home platform of the game's files is closer to Windows than to POSIX: names without
// letter case, a read-only attribute (write-protected here), no owner to keep. What POSIX gets
// from a directory descriptor, Windows gets from a handle that the file system holds on the
// directory for its life, opened without delete sharing: while it is open, the directory can
// be neither renamed nor removed, so the path taken from it at the start names it to the end.
#include "platform/windows_headers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/errors.hpp"
#include "platform/file_system.hpp"
#include "platform/windowed_file.hpp"
#include "platform/windows_calls.hpp"

namespace vk::platform {

windows_calls system_windows_calls() {
  return {
      .CreateFileW =
          [](const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
             DWORD disposition, DWORD flags, HANDLE template_file) {
            return ::CreateFileW(name, access, share, security, disposition, flags, template_file);
          },
      .ReadFile = [](HANDLE h, void* to, DWORD n, DWORD* got,
                     OVERLAPPED* at) { return ::ReadFile(h, to, n, got, at); },
      .WriteFile = [](HANDLE h, const void* from, DWORD n, DWORD* put,
                      OVERLAPPED* at) { return ::WriteFile(h, from, n, put, at); },
      .FlushFileBuffers = [](HANDLE h) { return ::FlushFileBuffers(h); },
      .CloseHandle = [](HANDLE h) { return ::CloseHandle(h); },
      .GetFileInformationByHandle =
          [](HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
            return ::GetFileInformationByHandle(h, info);
          },
      .GetFileInformationByHandleEx =
          [](HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
            return ::GetFileInformationByHandleEx(h, kind, info, size);
          },
      .SetFileInformationByHandle =
          [](HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
            return ::SetFileInformationByHandle(h, kind, info, size);
          },
      .GetFileType = [](HANDLE h) { return ::GetFileType(h); },
      .MoveFileExW = [](const wchar_t* from, const wchar_t* to,
                        DWORD flags) { return ::MoveFileExW(from, to, flags); },
      .DeleteFileW = [](const wchar_t* name) { return ::DeleteFileW(name); },
      .RemoveDirectoryW = [](const wchar_t* name) { return ::RemoveDirectoryW(name); },
      .GetFileAttributesW = [](const wchar_t* name) { return ::GetFileAttributesW(name); },
      .FindFirstFileExW =
          [](const wchar_t* pattern, FINDEX_INFO_LEVELS level, void* entry,
             FINDEX_SEARCH_OPS search, void* filter, DWORD flags) {
            return ::FindFirstFileExW(pattern, level, entry, search, filter, flags);
          },
      .FindNextFileW = [](HANDLE search,
                          WIN32_FIND_DATAW* entry) { return ::FindNextFileW(search, entry); },
      .FindClose = [](HANDLE search) { return ::FindClose(search); },
      .CreateMutexW = [](SECURITY_ATTRIBUTES* security, BOOL owned,
                         const wchar_t* name) { return ::CreateMutexW(security, owned, name); },
      .WaitForSingleObject =
          [](HANDLE h, DWORD milliseconds) { return ::WaitForSingleObject(h, milliseconds); },
      .ReleaseMutex = [](HANDLE h) { return ::ReleaseMutex(h); },
      .GetFinalPathNameByHandleW =
          [](HANDLE h, wchar_t* path, DWORD size, DWORD flags) {
            return ::GetFinalPathNameByHandleW(h, path, size, flags);
          },
  };
}

windows_calls& windows_calls_in_use() {
  static windows_calls calls = system_windows_calls();
  return calls;
}

namespace {

const windows_calls& os() {
  return windows_calls_in_use();
}

// Windows' own failures that have no generic name, with the system's words for them.
class windows_errors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) ::LocalFree(text);
    // One line: the system ends its words with a full stop and CR LF.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
      message.pop_back();
    return message;
  }
};

const std::error_category& windows_category() {
  static const windows_errors category;
  return category;
}

// A failure of Windows as the generic failure it is, so that messages read as on POSIX and
// code asking for a missing file or a refusal finds it.
std::error_code error_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      // Another program holds the file open in a way that excludes ours: the game, most often.
      return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_NOT_SAME_DEVICE:
      return std::make_error_code(std::errc::cross_device_link);
    case ERROR_DIR_NOT_EMPTY:
      return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return std::make_error_code(std::errc::not_supported);
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
      return std::make_error_code(std::errc::io_error);
    default:
      return {int(code), windows_category()};
  }
}

std::error_code last_error() {
  return error_of(::GetLastError());
}

// Names are UTF-8 for the programs and UTF-16 for Windows.
bool to_wide(const std::string& in, std::wstring* out) {
  out->clear();
  if (in.empty()) return true;
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(std::size_t(n));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), int(in.size()),
                               out->data(), n) == n;
}

std::string to_utf8(const wchar_t* in) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, in, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(std::size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, in, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminator
  return out;
}

// Every open shares reading and deleting, never writing: a file the game holds open for
// writing does not open for us (the open fails, sharing violated, and the run ends cleanly),
// and while we hold one, the game's open for writing fails the same way instead of
// interleaving its writes with ours. Deleting is shared, so that the run's own removal of a
// file does not fail on a handle of its own; Windows still puts no new file in the place of
// one that is open (rename_replace).
constexpr DWORD shared = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The read-only attribute is the home platform's write protection: it is never cleared or
// ignored to get past it.
constexpr std::uint32_t writable_mode = 0666, read_only_mode = 0444;

class handle {
 public:
  explicit handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~handle() { (void)close(); }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE h) {
    (void)close();
    h_ = h;
  }
  bool close() {
    if (!valid()) return true;
    return os().CloseHandle(release()) != 0;
  }

 private:
  HANDLE h_;
};

// The system counts hundreds of nanoseconds since 1601, which in nanoseconds would not fit in
// 64 bits; file_status counts nanoseconds since 1970, as POSIX does.
constexpr std::int64_t hundreds_before_1970 = 116444736000000000;

std::int64_t nanoseconds(const LARGE_INTEGER& hundreds) {
  return (std::int64_t(hundreds.QuadPart) - hundreds_before_1970) * 100;
}

// What the system tells of the open file `h`.
std::error_code status_of(HANDLE h, file_status* result) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!os().GetFileInformationByHandle(h, &info) ||
      !os().GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return last_error();
  file_status s;
  const DWORD attributes = info.dwFileAttributes;
  s.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? file_kind::link
           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? file_kind::directory
           : os().GetFileType(h) == FILE_TYPE_DISK     ? file_kind::regular
                                                       : file_kind::other;
  s.device = info.dwVolumeSerialNumber;
  s.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.modified = nanoseconds(basic.LastWriteTime);
  s.changed = nanoseconds(basic.ChangeTime);
  s.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? read_only_mode : writable_mode;
  *result = s;
  return {};
}

// A file of the system: the shared window over positioned ReadFile and WriteFile calls.
class windows_file final : public windowed_file {
 public:
  explicit windows_file(HANDLE h) : h_(h) {}
  ~windows_file() override {
    if (h_.valid()) (void)flush();
  }
  windows_file(const windows_file&) = delete;
  windows_file& operator=(const windows_file&) = delete;

  std::error_code sync() override {
    if (auto e = flush()) return e;
    if (!os().FlushFileBuffers(h_.get())) return last_error();
    return {};
  }

  std::error_code status(file_status* result) override { return status_of(h_.get(), result); }

  // Windows keeps no owner of ours to give: the mode's write permission is the read-only
  // attribute.
  std::error_code take_owner_and_mode(const file_status& like) override {
    FILE_BASIC_INFO basic{};
    if (!os().GetFileInformationByHandleEx(h_.get(), FileBasicInfo, &basic, sizeof basic))
      return last_error();
    const bool read_only = write_protected(like);
    if (read_only == ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) return {};
    DWORD attributes = read_only ? basic.FileAttributes | FILE_ATTRIBUTE_READONLY
                                 : basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    // No attribute at all is written as "normal": zero would mean "leave them".
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};  // times of zero are left as they are
    change.FileAttributes = attributes;
    if (!os().SetFileInformationByHandle(h_.get(), FileBasicInfo, &change, sizeof change))
      return last_error();
    return {};
  }

  std::error_code set_modified(std::int64_t modified) override {
    if (auto e = flush()) return e;
    const auto hundreds = static_cast<std::uint64_t>(modified / 100 + hundreds_before_1970);
    FILETIME written{};
    written.dwLowDateTime = DWORD(hundreds & 0xFFFFFFFFu);
    written.dwHighDateTime = DWORD(hundreds >> 32);
    if (!::SetFileTime(h_.get(), nullptr, nullptr, &written)) return last_error();
    return {};
  }

  std::error_code close() override {
    // A failed flush is what is reported; the handle is closed all the same.
    std::error_code e = flush();
    if (!h_.close() && !e) e = last_error();
    return e;
  }

 private:
  // Reads and writes of at most this many bytes at a time: the calls count in 32 bits.
  static constexpr std::size_t largest_call = std::size_t(1) << 30;

  static OVERLAPPED at_offset(std::uint64_t at) {
    OVERLAPPED where{};
    where.Offset = DWORD(at & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(at >> 32);
    return where;
  }

  std::error_code read_at(unsigned char* to, std::size_t n, std::uint64_t at,
                          std::size_t* got) override {
    OVERLAPPED where = at_offset(at);
    DWORD read = 0;
    if (!os().ReadFile(h_.get(), to, DWORD(std::min(n, largest_call)), &read, &where)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return last_error();
      read = 0;
    }
    *got = read;
    return {};
  }

  std::error_code write_at(const unsigned char* from, std::size_t n, std::uint64_t at) override {
    while (n > 0) {
      OVERLAPPED where = at_offset(at);
      DWORD put = 0;
      if (!os().WriteFile(h_.get(), from, DWORD(std::min(n, largest_call)), &put, &where))
        return last_error();
      if (put == 0) return std::make_error_code(std::errc::no_space_on_device);
      from += put;
      n -= put;
      at += put;
    }
    return {};
  }

  handle h_;
};

// The names of the directories whose lock this process holds: a lock taken twice by one
// process waits as one taken by another does (the named mutex alone would let its own
// thread in again).
std::mutex held_mutex;
std::set<std::wstring> held;

class windows_file_system final : public file_system {
 public:
  windows_file_system(HANDLE directory, std::wstring path, std::wstring lock_name)
      : directory_(directory), path_(std::move(path)), lock_name_(std::move(lock_name)) {}
  ~windows_file_system() override {
    if (lock_.valid()) {
      (void)os().ReleaseMutex(lock_.get());
      const std::lock_guard<std::mutex> guard(held_mutex);
      held.erase(lock_name_);
    }
  }
  windows_file_system(const windows_file_system&) = delete;
  windows_file_system& operator=(const windows_file_system&) = delete;

  std::error_code open(const std::string& name, open_mode mode,
                       std::unique_ptr<file>* result) override {
    result->reset();
    std::wstring path;
    if (!path_of(name, &path)) return std::make_error_code(std::errc::invalid_argument);
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
      case open_mode::read:
        // A link to a regular file is followed, as POSIX's read is.
        if (file_status entry; !entry_status(path, &entry) && entry.kind == file_kind::directory)
          return std::make_error_code(std::errc::is_a_directory);
        break;
      case open_mode::update: {
        file_status entry;
        if (const std::error_code e = entry_status(path, &entry)) return e;
        if (const std::error_code e = refusal_to_replace(entry)) return e;
        access |= GENERIC_WRITE;
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        break;
      }
      case open_mode::write:
        if (const std::error_code e = clear_name(path)) return e;
        access |= GENERIC_WRITE;
        disposition = CREATE_NEW;
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        break;
    }
    handle h(os().CreateFileW(path.c_str(), access, shared, nullptr, disposition, flags, nullptr));
    if (!h.valid()) return last_error();
    // What was opened is checked again: the name may have changed hands meanwhile, and a
    // device (a name such as NUL or COM1, or a pipe) opens without being a file.
    file_status opened;
    if (const std::error_code e = status_of(h.get(), &opened)) return e;
    if (const std::error_code refused = refusal_of_opened(opened, mode)) return refused;
    *result = std::make_unique<windows_file>(h.release());
    return {};
  }

  std::error_code remove(const std::string& name) override {
    std::wstring path;
    if (!path_of(name, &path)) return std::make_error_code(std::errc::invalid_argument);
    file_status entry;
    if (const std::error_code e = entry_status(path, &entry)) return e;
    if (const std::error_code refused = refusal_to_clear(entry)) return refused;
    return delete_entry(path, entry);
  }

  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    std::wstring source, target;
    if (!path_of(from, &source) || !path_of(to, &target))
      return std::make_error_code(std::errc::invalid_argument);
    // Without MOVEFILE_REPLACE_EXISTING the move fails while `to` exists; without
    // MOVEFILE_COPY_ALLOWED it is never a copy and a delete. A move onto the entry itself,
    // by its own name or in other letter case, succeeds without it: `to` exists then too.
    if (file_status entry; !entry_status(target, &entry))
      return std::make_error_code(std::errc::file_exists);
    if (!os().MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
      return last_error();
    return {};
  }

  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    std::wstring source, target;
    if (!path_of(from, &source) || !path_of(to, &target))
      return std::make_error_code(std::errc::invalid_argument);
    // A read-only file keeps its place, and so does anything but a regular file: a link
    // under a data file's name is no data file to replace.
    if (file_status entry; !entry_status(target, &entry)) {
      if (const std::error_code e = refusal_to_replace(entry)) return e;
    }
    // One rename in the file system, on the disk when the call returns: there is no
    // directory to sync on Windows.
    if (!os().MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD code = ::GetLastError();
      // Windows puts no file in the place of one that another program holds open, and says
      // only "access denied": whether that is the cause, an open for deleting tells.
      if (code == ERROR_ACCESS_DENIED && held_open_elsewhere(target))
        return std::make_error_code(std::errc::device_or_resource_busy);
      return error_of(code);
    }
    return {};
  }

  // Windows has no sync of a directory: a rename made with MOVEFILE_WRITE_THROUGH is on the
  // disk when it returns, and creations and deletions are the file system's to keep.
  std::error_code sync_directory() override { return {}; }

  std::error_code status(const std::string& name, file_status* result) override {
    std::wstring path;
    if (!path_of(name, &path)) return std::make_error_code(std::errc::invalid_argument);
    return entry_status(path, result);
  }

  // The lock is a mutex named after the directory's volume and file index, held by this
  // file system's handle: another run's wait ends when it is released, or when the process
  // that held it ends in any way.
  std::error_code lock(std::chrono::milliseconds wait) override {
    if (lock_.valid()) return {};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    handle mutex(os().CreateMutexW(nullptr, FALSE, lock_name_.c_str()));
    if (!mutex.valid()) return last_error();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      const auto left = std::max<std::chrono::milliseconds>(
          std::chrono::milliseconds(0),
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
      if (!held_here()) {
        const DWORD got = os().WaitForSingleObject(
            mutex.get(), DWORD(std::min<std::chrono::milliseconds::rep>(left.count(), 20)));
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
          const std::lock_guard<std::mutex> guard(held_mutex);
          if (held.insert(lock_name_).second) {
            lock_.reset(mutex.release());
            break;
          }
          (void)os().ReleaseMutex(mutex.get());
        } else if (got != WAIT_TIMEOUT) {
          return last_error();
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return {};
  }

  std::error_code list(std::vector<std::string>* result) override {
    result->clear();
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = path_ + L"\\*";
    HANDLE search = os().FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      return code == ERROR_FILE_NOT_FOUND ? std::error_code{} : error_of(code);
    }
    std::error_code e;
    do {
      const std::string name = to_utf8(entry.cFileName);
      if (name != "." && name != "..") result->push_back(name);
    } while (os().FindNextFileW(search, &entry));
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) e = error_of(code);
    os().FindClose(search);
    if (e) result->clear();
    return e;
  }

 private:
  // A name of a file in the directory itself: never one that leads out of it or names a
  // stream of a file.
  bool path_of(const std::string& name, std::wstring* path) const {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string::npos)
      return false;
    std::wstring wide;
    if (!to_wide(name, &wide)) return false;
    *path = path_ + L"\\" + wide;
    return true;
  }

  // What the system tells of the entry itself, a link not followed.
  static std::error_code entry_status(const std::wstring& path, file_status* result) {
    handle h(os().CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return last_error();
    return status_of(h.get(), result);
  }

  // Whether another program holds the entry open without letting it be deleted.
  static bool held_open_elsewhere(const std::wstring& path) {
    const handle probe(os().CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
  }

  // A link to a directory is removed as a directory; everything else as a file.
  static std::error_code delete_entry(const std::wstring& path, const file_status& entry) {
    const DWORD attributes = os().GetFileAttributesW(path.c_str());
    const bool as_directory = entry.kind == file_kind::link &&
                              attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!(as_directory ? os().RemoveDirectoryW(path.c_str()) : os().DeleteFileW(path.c_str())))
      return last_error();
    return {};
  }

  // Makes the name free for a new file: whatever has it is removed, unless it is a
  // read-only file or a directory.
  static std::error_code clear_name(const std::wstring& path) {
    file_status entry;
    if (const std::error_code e = entry_status(path, &entry))
      return e == std::errc::no_such_file_or_directory ? std::error_code{} : e;
    if (const std::error_code refused = refusal_to_clear(entry)) return refused;
    if (const std::error_code e = delete_entry(path, entry);
        e && e != std::errc::no_such_file_or_directory)
      return e;
    return {};
  }

  bool held_here() const {
    const std::lock_guard<std::mutex> guard(held_mutex);
    return held.count(lock_name_) != 0;
  }

  handle directory_;
  std::wstring path_;       // the directory's own path, "\\?\" and all
  std::wstring lock_name_;  // the name of the directory's mutex
  handle lock_;             // the mutex, once this file system holds it
};

}  // namespace

std::error_code open_directory(const std::string& path, std::unique_ptr<file_system>* result) {
  result->reset();
  std::wstring wide;
  if (path.empty() || !to_wide(path, &wide))
    return std::make_error_code(std::errc::invalid_argument);
  // Shared for reading and writing, not for deleting: the directory stays where it is.
  handle directory(os().CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!directory.valid()) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!os().GetFileInformationByHandle(directory.get(), &info)) return last_error();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::make_error_code(std::errc::not_a_directory);
  // The directory's own path, with the prefix that takes every name as it is given (a file
  // named like a device among them).
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        os().GetFinalPathNameByHandleW(directory.get(), final_path.data(), DWORD(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < final_path.size()) {
      final_path.resize(n);
      break;
    }
    final_path.resize(n + 1);
  }
  if (final_path.rfind(L"\\\\?\\", 0) != 0) final_path.insert(0, L"\\\\?\\");
  while (final_path.size() > 4 && final_path.back() == L'\\') final_path.pop_back();
  wchar_t lock_name[64];
  ::swprintf(lock_name, 64, L"Global\\vk-game-directory-%08lx-%08lx%08lx",
             static_cast<unsigned long>(info.dwVolumeSerialNumber),
             static_cast<unsigned long>(info.nFileIndexHigh),
             static_cast<unsigned long>(info.nFileIndexLow));
  *result =
      std::make_unique<windows_file_system>(directory.release(), std::move(final_path), lock_name);
  return {};
}

}  // namespace vk::platform
