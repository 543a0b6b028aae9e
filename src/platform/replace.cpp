#include "platform/replace.hpp"

namespace vk::platform {

replace_step replace_with_scratch(file_system& fs, std::unique_ptr<file> scratch,
                                  const std::string& scratch_name, const std::string& target) {
  // Data first, then the name: a rename that reached the disk before the data would leave
  // the target naming an empty or partial file after a power cut.
  if (scratch->sync()) return replace_step::write_scratch;
  const std::error_code closed = scratch->close();
  scratch.reset();
  if (closed) return replace_step::write_scratch;
  if (const std::error_code e = fs.rename_replace(scratch_name, target)) {
    return e == std::errc::permission_denied ? replace_step::erase_target : replace_step::rename;
  }
  if (fs.sync_directory()) return replace_step::sync_directory;
  return replace_step::done;
}

std::error_code remove_durably(file_system& fs, const std::string& name) {
  if (std::error_code e = fs.remove(name)) return e;
  return fs.sync_directory();
}

}  // namespace vk::platform
