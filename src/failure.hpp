// A failure that ends a run: it travels up to the run, which prints its one line and its
// reason and ends the program with the status, after every stream on the way has been closed.
#pragma once

#include <exception>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_system.hpp"

namespace vk {

struct run_failure : std::exception {
  run_failure(std::string line, std::string why)
      : message(std::move(line)), reason(std::move(why)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;  // the whole line, line feed included
  // What stopped the run, for the sysop's log: the file and the cause ("PLAYER.DAT:
  // write-protected"), no line feed.
  std::string reason;
  int status = 1;
};

[[noreturn]] inline void fail(std::string message, std::string reason) {
  throw run_failure{std::move(message), std::move(reason)};
}

// The reason a file gives: its name as found on disk, then the system's own word for `why`,
// or `otherwise` where the system reported nothing.
inline std::string reason_of(platform::file_system& fs, const std::string& name,
                             std::error_code why, const char* otherwise = "failed") {
  return fs.name_on_disk(name) + ": " + (why ? why.message() : std::string(otherwise));
}

// Ends the run with `message` for the file `name`, which failed with `why`.
[[noreturn]] inline void fail(std::string message, platform::file_system& fs,
                              const std::string& name, std::error_code why,
                              const char* otherwise = "failed") {
  fail(std::move(message), reason_of(fs, name, why, otherwise));
}

// What is left of a text for one line: every control character a space.
inline std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

// Runs the steps of `program` and returns their status. A failure ends the run with one line
// on `out`: the run_failure's own, or one naming what else stopped it (out of memory, above
// all), with status 1; and with one line on `err`, the program's name and the reason. The
// streams opened on the way are closed as the failure passes.
template <typename Steps>
int run_to_the_end(const char* program, std::ostream& out, std::ostream& err, Steps&& steps) {
  const std::string stopped = std::string("Error: ") + program + " stopped: ";
  const std::string reason = std::string(program) + ": ";
  try {
    return steps();
  } catch (const run_failure& failure) {
    out << failure.message;
    out.flush();  // the line comes first, wherever both streams go
    err << reason << one_line(failure.reason.empty() ? "failed" : failure.reason) << '\n';
    return failure.status;
  } catch (const std::bad_alloc&) {
    out << stopped << "out of memory.\n";
    out.flush();
    err << reason << "out of memory\n";
  } catch (const std::exception& e) {
    std::string what = one_line(e.what());  // the line stays one line
    const std::string cause = what.empty() ? "an unknown failure" : what;
    if (what.empty() || what.back() != '.') what += '.';
    out << stopped << what << '\n';
    out.flush();
    err << reason << cause << '\n';
  } catch (...) {
    out << stopped << "an unknown failure.\n";
    out.flush();
    err << reason << "an unknown failure\n";
  }
  return 1;
}

}  // namespace vk
