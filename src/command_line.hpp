// What a program makes of its arguments. A BBS may pass arguments of its own: all but a
// request for the usage or the version, alone, are ignored, and the run goes on.
#pragma once

#include <ostream>
#include <string_view>

namespace vk {

// The version of both programs, the project's.
inline constexpr std::string_view program_version = VK_VERSION;

enum class request { run, usage, version };

inline request requested(int argc, const char* const* argv) {
  if (argc != 2) return request::run;
  const std::string_view only = argv[1];
  if (only == "--help" || only == "-h" || only == "/?") return request::usage;
  if (only == "--version") return request::version;
  return request::run;
}

// Answers a request for the usage or the version on `out`, before any file is touched; returns
// whether it did, and the program then ends with status 0.
inline bool answered(int argc, const char* const* argv, std::string_view program,
                     std::string_view usage, std::ostream& out) {
  switch (requested(argc, argv)) {
    case request::run:
      return false;
    case request::usage:
      out << usage;
      break;
    case request::version:
      out << program << ' ' << program_version << '\n';
      break;
  }
  out.flush();
  return true;
}

}  // namespace vk
