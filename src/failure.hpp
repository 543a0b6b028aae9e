// A failure that ends a run: it travels up to the run, which prints its one line and ends the
// program with the status, after every stream on the way has been closed.
#pragma once

#include <exception>
#include <new>
#include <ostream>
#include <string>
#include <utility>

namespace vk {

struct run_failure : std::exception {
  explicit run_failure(std::string line) : message(std::move(line)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;  // the whole line, line feed included
  int status = 1;
};

[[noreturn]] inline void fail(std::string message) {
  throw run_failure{std::move(message)};
}

// Runs the steps of `program` and returns their status. A failure ends the run with one line
// on `out`: the run_failure's own, or one naming what else stopped it (out of memory, above
// all), with status 1. The streams opened on the way are closed as the failure passes.
template <typename Steps>
int run_to_the_end(const char* program, std::ostream& out, Steps&& steps) {
  const std::string stopped = std::string("Error: ") + program + " stopped: ";
  try {
    return steps();
  } catch (const run_failure& failure) {
    out << failure.message;
    return failure.status;
  } catch (const std::bad_alloc&) {
    out << stopped << "out of memory.\n";
  } catch (const std::exception& e) {
    std::string what = e.what();
    for (char& c : what)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // the line stays one line
    if (what.empty() || what.back() != '.') what += '.';
    out << stopped << what << '\n';
  } catch (...) {
    out << stopped << "an unknown failure.\n";
  }
  return 1;
}

}  // namespace vk
