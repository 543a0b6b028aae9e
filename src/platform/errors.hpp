// The platform's own refusals. Each reads as the reason a sysop is given, and compares equal to
// the nearest failure of the system's own (a write-protected file to permission_denied, and so
// on), so that code asking for the system's failure finds ours too.
#pragma once

#include <string>
#include <system_error>

#include "platform/file_system.hpp"

namespace vk::platform {

enum class refusal {
  write_protected = 1,  // the owner has no write permission: the home platform's read-only
  not_a_regular_file,   // a FIFO, a socket or a device under a file's name
  symbolic_link,        // a link under the name of a file that is written or replaced
  // several entries equal to the name but for letter case, none exactly it (the case-blind
  // layer's): no failure of the system's own
  several_in_other_case,
};

const std::error_category& refusal_category();

inline std::error_code make_error_code(refusal r) {
  return {static_cast<int>(r), refusal_category()};
}

// The refusals both systems give alike.

// Why the file just opened in `mode`, of status `opened`, is not to be used: a directory,
// anything but a regular file (a link only where it is followed, for reading), or a
// write-protected file opened for update. No error where it may be used.
std::error_code refusal_of_opened(const file_status& opened, open_mode mode);

// Why the entry `entry` may not be removed to free its name for a new file: a directory, or
// a write-protected file. No error where it may.
std::error_code refusal_to_clear(const file_status& entry);

// Why the entry `entry` may not be replaced by a new file or written through: a link, a
// directory, anything but a regular file, or a write-protected file. No error where it may.
std::error_code refusal_to_replace(const file_status& entry);

}  // namespace vk::platform

template <>
struct std::is_error_code_enum<vk::platform::refusal> : std::true_type {};
