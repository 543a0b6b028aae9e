#include <iostream>

#include "platform/file_system.hpp"
#include "vkbull/vkbull.hpp"

int main() {
  const auto fs = vk::platform::case_blind(vk::platform::open_directory_or_unavailable("."));
  const int status = vk::bull::run_bulletin(*fs, std::cout);
  std::cout.flush();
  return status;
}
