/*
 * Runs the maintenance on the current directory and exits with the status it returns.
 */
#include <iostream>

#include "platform/file_system.hpp"
#include "vkmaint/maintenance.hpp"

int main() {
  const auto fs = vk::platform::case_blind(vk::platform::open_directory_or_unavailable("."));
  const int status = vk::maint::run_maintenance(*fs, std::cout);
  std::cout.flush();
  return status;
}
