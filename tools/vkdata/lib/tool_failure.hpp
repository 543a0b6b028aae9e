// A failure that ends a vkdata command: main prints "vkdata: " and the message to standard
// error and ends with the status (2: a usage or an input/output error).
#pragma once

#include <string>
#include <utility>

namespace vk::data {

inline constexpr int status_ok = 0;
inline constexpr int status_problems = 1;
inline constexpr int status_error = 2;

struct tool_failure {
  std::string message;  // one line, without its line feed
  int status = status_error;
};

[[noreturn]] inline void fail(std::string message) {
  throw tool_failure{std::move(message)};
}

}  // namespace vk::data
