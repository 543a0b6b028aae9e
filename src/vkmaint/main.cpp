#include <iostream>

#include "platform/file_system.hpp"
#include "vkmaint/maintenance.hpp"

int main() {
  const int status = vk::maint::run_maintenance(vk::platform::system_file_system(), std::cout);
  std::cout.flush();
  return status;
}
