// Running a program in a directory of its own and measuring it as a sysop's schedule would
// meet it: wall-clock time from start to exit, processor time and peak memory.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vk::bench {

// A run that ended otherwise than it must: the benchmark stops (status 2).
struct wrong_run : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct sample {
  double seconds = 0;      // wall clock, from start to exit
  double cpu_seconds = 0;  // user and system
  double peak_mib = 0;     // largest resident set
};

struct child_result {
  int status = -1;
  std::string output;  // what it printed to standard output
  sample measured;
};

// Runs command[0] with the rest as its arguments in `dir`, with no input, its output kept in
// `output_file`. The child is forked from this process, and its peak includes the pages this
// process has at the fork: memory freed before is given back first.
child_result run_in(const std::filesystem::path& dir, const std::vector<std::string>& command,
                    const std::filesystem::path& output_file);

// Replaces `work` by a copy of `pristine`, on the device before the run starts, so that no
// run pays for writing out what the copy left dirty.
void fresh_copy(const std::filesystem::path& pristine, const std::filesystem::path& work);

}  // namespace vk::bench
