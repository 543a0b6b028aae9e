// The replacement of a data file by its scratch copy, as both steps of the run make it: on
// failure the run ends with the line that names the step.
#pragma once

#include <memory>
#include <string>
#include <system_error>

#include "failure.hpp"
#include "platform/replace.hpp"

namespace vk::maint {

// The line that ends the run when `step` of replacing `target` by `scratch` failed.
inline std::string replace_failure_line(platform::replace_step step, const std::string& scratch,
                                        const std::string& target) {
  switch (step) {
    case platform::replace_step::done:
      break;
    case platform::replace_step::write_scratch:
      return "Error: Could not write " + scratch + " file.\n";
    case platform::replace_step::erase_target:
      return "ERROR:  Could not erase " + target + " file!\n";
    case platform::replace_step::changed_meanwhile:
      return "Error: " + target + " changed during the run; it keeps what was written to it.\n";
    case platform::replace_step::rename:
      return "ERROR:  Could not rename " + scratch + " to " + target + "!\n";
    case platform::replace_step::sync_directory:
      return "Error: Could not write " + target + " file.\n";
  }
  return "";
}

// Why `step` failed with `why`: the scratch file is named where writing it failed, the target
// otherwise.
inline std::string replace_failure_reason(platform::file_system& fs, platform::replace_step step,
                                          std::error_code why, const std::string& scratch,
                                          const std::string& target) {
  if (step == platform::replace_step::write_scratch) return reason_of(fs, scratch, why);
  if (step == platform::replace_step::changed_meanwhile)
    return reason_of(fs, target, why, "changed after the run read it");
  return reason_of(fs, target, why);
}

// Makes the open scratch file `scratch_name`, holding the whole new content, the new
// `target`, read as `read_as`, or ends the run (throws run_failure).
inline void replace_or_fail(platform::file_system& fs, std::unique_ptr<platform::file> scratch,
                            const std::string& scratch_name, const std::string& target,
                            const platform::file_status& read_as) {
  std::error_code why;
  const platform::replace_step step =
      platform::replace_with_scratch(fs, std::move(scratch), scratch_name, target, read_as, &why);
  if (step != platform::replace_step::done)
    fail(replace_failure_line(step, scratch_name, target),
         replace_failure_reason(fs, step, why, scratch_name, target));
}

// Deletes `target`, read as `read_as`, in which nothing stays, or ends the run (throws
// run_failure); a target changed since it was read keeps its place.
inline void remove_or_fail(platform::file_system& fs, const std::string& target,
                           const platform::file_status& read_as) {
  std::error_code why;
  const platform::replace_step step = platform::remove_unchanged(fs, target, read_as, &why);
  if (step != platform::replace_step::done)
    fail(replace_failure_line(step, "", target), replace_failure_reason(fs, step, why, "", target));
}

}  // namespace vk::maint
