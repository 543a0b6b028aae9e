// Runs the built vkdata as a sysop would: in a game directory, with arguments, standard
// input from a text, and both output streams kept apart.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/game_dir.hpp"
#include "support/lines.hpp"

namespace vk::test {

struct tool_result {
  int status = -1;
  std::string out, err;
};

tool_result run_vkdata(const scratch_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& input = "");

// The same with standard input from a file or none at all (standard_input::closed()).
tool_result run_vkdata_with_stdin(const scratch_directory& dir,
                                  const std::vector<std::string>& arguments,
                                  const standard_input& input);

}  // namespace vk::test
