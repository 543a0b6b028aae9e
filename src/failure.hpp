// A failure that ends a run: it travels up to main, which prints its one line and ends the
// program with the status, after every stream on the way has been closed.
#pragma once

#include <string>
#include <utility>

namespace vk {

struct run_failure {
  std::string message;  // the whole line, line feed included
  int status = 1;
};

[[noreturn]] inline void fail(std::string message) {
  throw run_failure{std::move(message)};
}

}  // namespace vk
