#include <iostream>

#include "platform/file_system.hpp"
#include "vkbull/vkbull.hpp"

int main() {
  const int status = vk::bull::run_bulletin(vk::platform::system_file_system(), std::cout);
  std::cout.flush();
  return status;
}
