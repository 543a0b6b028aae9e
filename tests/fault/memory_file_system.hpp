// The in-memory file system of tools/common, under the names the fault tests and the fuzz
// targets know it by.
#pragma once

#include "common/memory_file_system.hpp"

namespace vk::fault {

using memory::directory_state;
using memory::memory_file_system;
using memory::operation;
using memory::operation_kind;
using memory::to_string;

}  // namespace vk::fault
