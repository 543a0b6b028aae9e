// The built programs run in a game directory as a sysop, or cron, would run them, with a
// time limit: a program that waits for ever fails its test instead of holding the suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#ifdef _WIN32
#include <memory>

#include "support/windows_child.hpp"
#endif

namespace vk::test {

struct run_options {
  std::vector<std::string> arguments;
  std::chrono::milliseconds limit{10000};
  // POSIX only, as is running as nobody: a Windows run refuses another umask.
  mode_t umask = 022;
  // Run as nobody (65534:65534, no other groups) through setpriv.
  bool as_nobody = false;
  // A program of the host rather than one built here: never started in a cross build's
  // emulator.
  bool of_the_host = false;
};

struct run_outcome {
  int status = -1;  // the exit status; 128 + the signal that ended the program
  std::string out, err;
  bool timed_out = false;
};

// A program started in `directory` with no input, running until wait().
class started_program {
 public:
  started_program(const std::string& program, const std::string& directory,
                  const run_options& how = {});
  ~started_program();
  started_program(const started_program&) = delete;
  started_program& operator=(const started_program&) = delete;

  // Whether the program has not yet ended.
  bool running();
  // Waits for the end, at most until the time limit from the start; then ends the program.
  run_outcome wait();

 private:
#ifdef _WIN32
  std::unique_ptr<windows_child> child_;
#else
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
#endif
  std::chrono::steady_clock::time_point deadline_;
  bool ended_ = false;
  int raw_status_ = 0;
};

inline run_outcome run_within(const std::string& program, const std::string& directory,
                              const run_options& how = {}) {
  return started_program(program, directory, how).wait();
}

// Whether this process can run a program as nobody; empty when it can, else why not (always
// on Windows).
std::string why_not_as_nobody();

}  // namespace vk::test
