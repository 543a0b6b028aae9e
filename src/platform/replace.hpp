// Replacing a data file by its scratch copy so that no failure and no power cut can leave
// the data file's name missing or holding a partial file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_system.hpp"

namespace vk::platform {

enum class replace_step {
  done,
  // the scratch file could not take the target's owner and mode, or be flushed, synced or
  // closed
  write_scratch,
  erase_target,       // the data file is write-protected: it cannot give up its place
  changed_meanwhile,  // the data file changed after it was read: it keeps what was written
  rename,             // the rename failed: the data file is as it was
  sync_directory,     // the data file holds the new content, but it may not yet be durable
};

// Makes the scratch file `scratch`, open and holding the complete new content, the new
// `target`: gives it the target's owner and mode, flushes it, syncs it to the device, closes
// it, renames it over `target` in one atomic step and syncs the directory. `read_as` is the
// target as it was when the new content was made from it: the target must still be that file,
// untouched, or the new content is not put in its place (the scratch file is then removed).
// Without `read_as` the owner and mode are those of the target as it is, if it exists. On
// failure the step that failed is returned, and in *why (where given) the system's error of
// that step, none where the system reported none; up to the rename, `target` is untouched and
// the scratch file stays behind.
replace_step replace_with_scratch(file_system& fs, std::unique_ptr<file> scratch,
                                  const std::string& scratch_name, const std::string& target,
                                  const std::optional<file_status>& read_as,
                                  std::error_code* why = nullptr);

// Deletes `name` and makes the deletion durable. Returns the first error.
std::error_code remove_durably(file_system& fs, const std::string& name);

// Deletes the data file `name`, as remove_durably does, unless it changed after it was read
// as `read_as`: what was written to it since is not to be lost. Returns done,
// changed_meanwhile, or erase_target when the deletion or its sync failed; *why as for
// replace_with_scratch.
replace_step remove_unchanged(file_system& fs, const std::string& name, const file_status& read_as,
                              std::error_code* why = nullptr);

}  // namespace vk::platform
