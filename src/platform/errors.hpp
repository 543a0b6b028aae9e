// The platform's own refusals. Each reads as the reason a sysop is given, and compares equal to
// the nearest failure of the system's own (a write-protected file to permission_denied, and so
// on), so that code asking for the system's failure finds ours too.
#pragma once

#include <string>
#include <system_error>

namespace vk::platform {

enum class refusal {
  write_protected = 1,  // the owner has no write permission: the home platform's read-only
  not_a_regular_file,   // a FIFO, a socket or a device under a file's name
  symbolic_link,        // a link under the name of a file that is written or replaced
};

const std::error_category& refusal_category();

inline std::error_code make_error_code(refusal r) {
  return {static_cast<int>(r), refusal_category()};
}

}  // namespace vk::platform

template <>
struct std::is_error_code_enum<vk::platform::refusal> : std::true_type {};
