/*
 * Handles a help or version request first, and otherwise runs the bulletins on the current
 * directory and returns their status.
 */
#include <iostream>

#include "command_line.hpp"
#include "platform/file_system.hpp"
#include "vkbull/vkbull.hpp"

int main(int argc, char** argv) {
  if (vk::answered(argc, argv, "VKBULL", vk::bull::usage, std::cout)) return 0;
  const auto fs = vk::platform::case_blind(vk::platform::open_directory_or_unavailable("."));
  const int status = vk::bull::run_bulletin(*fs, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
