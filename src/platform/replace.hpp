// Replacing a data file by its scratch copy so that no failure and no power cut can leave
// the data file's name missing or holding a partial file.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "platform/file_system.hpp"

namespace vk::platform {

enum class replace_step {
  done,
  write_scratch,   // the scratch file could not be flushed, synced or closed
  erase_target,    // the data file is write-protected: it cannot give up its place
  rename,          // the rename failed: the data file is as it was
  sync_directory,  // the data file holds the new content, but it may not yet be durable
};

// Makes the scratch file `scratch`, open and holding the complete new content, the new
// `target`: flushes it, syncs it to the device, closes it, renames it over `target` in one
// atomic step and syncs the directory. On failure the step that failed is returned; up to
// the rename, `target` is untouched and the scratch file stays behind.
replace_step replace_with_scratch(file_system& fs, std::unique_ptr<file> scratch,
                                  const std::string& scratch_name, const std::string& target);

// Deletes `name` and makes the deletion durable. Returns the first error.
std::error_code remove_durably(file_system& fs, const std::string& name);

}  // namespace vk::platform
