// The Win32 calls of the Windows file system, in one table. The layer makes every call on
// files, directories and its lock through it, so that a test can put a function of its own
// in the place of any one of them and make it fail with the error it wants (set with
// SetLastError, as Windows sets it), or succeed only in part.
//
// The entries have the compiler's own calling convention, not WINAPI: the system's table
// forwards to the system's functions, and a test's function is a plain lambda on 32-bit
// Windows too. Conversions of names and the system's words for an error are no calls on
// files and are made directly.
#pragma once

#include "platform/windows_headers.hpp"

namespace vk::platform {

struct windows_calls {
  // The calls whose arguments take more than a line, named as types.
  using create_file = HANDLE(const wchar_t* name, DWORD access, DWORD share,
                             SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                             HANDLE template_file);
  using find_first_file = HANDLE(const wchar_t* pattern, FINDEX_INFO_LEVELS level, void* entry,
                                 FINDEX_SEARCH_OPS search, void* filter, DWORD flags);

  create_file* CreateFileW;
  BOOL (*ReadFile)(HANDLE h, void* to, DWORD n, DWORD* got, OVERLAPPED* at);
  BOOL (*WriteFile)(HANDLE h, const void* from, DWORD n, DWORD* put, OVERLAPPED* at);
  BOOL (*FlushFileBuffers)(HANDLE h);
  BOOL (*CloseHandle)(HANDLE h);
  BOOL (*GetFileInformationByHandle)(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);
  BOOL (*GetFileInformationByHandleEx)(HANDLE h, FILE_INFO_BY_HANDLE_CLASS, void* info, DWORD);
  BOOL (*SetFileInformationByHandle)(HANDLE h, FILE_INFO_BY_HANDLE_CLASS, void* info, DWORD);
  DWORD (*GetFileType)(HANDLE h);
  BOOL (*MoveFileExW)(const wchar_t* from, const wchar_t* to, DWORD flags);
  BOOL (*DeleteFileW)(const wchar_t* name);
  BOOL (*RemoveDirectoryW)(const wchar_t* name);
  DWORD (*GetFileAttributesW)(const wchar_t* name);
  find_first_file* FindFirstFileExW;
  BOOL (*FindNextFileW)(HANDLE search, WIN32_FIND_DATAW* entry);
  BOOL (*FindClose)(HANDLE search);
  HANDLE (*CreateMutexW)(SECURITY_ATTRIBUTES* security, BOOL owned, const wchar_t* name);
  DWORD (*WaitForSingleObject)(HANDLE h, DWORD milliseconds);
  BOOL (*ReleaseMutex)(HANDLE h);
  DWORD (*GetFinalPathNameByHandleW)(HANDLE h, wchar_t* path, DWORD size, DWORD flags);
};

// The operating system's own calls.
windows_calls system_windows_calls();

// The table the layer calls through: the operating system's own calls unless a test has
// swapped an entry.
windows_calls& windows_calls_in_use();

}  // namespace vk::platform
