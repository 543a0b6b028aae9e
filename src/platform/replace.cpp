#include "platform/replace.hpp"

#include "platform/errors.hpp"

namespace vk::platform {

replace_step replace_with_scratch(file_system& fs, std::unique_ptr<file> scratch,
                                  const std::string& scratch_name, const std::string& target,
                                  const std::optional<file_status>& read_as, std::error_code* why) {
  std::error_code ignored;
  std::error_code& error = why ? *why : ignored;
  error.clear();
  // The file keeps its owner and mode, so that the game can still write it after a run as
  // root.
  std::optional<file_status> old = read_as;
  if (file_status now; !old && !fs.status(target, &now)) old = now;
  if (old) {
    // A write-protected file, or a link under its name, does not give up its place.
    if ((error = refusal_to_replace(*old))) return replace_step::erase_target;
    if ((error = scratch->take_owner_and_mode(*old))) return replace_step::write_scratch;
  } else {
    // A file made where none was takes the umask, but stays one its owner can read and
    // write again: under a umask that allows nothing, the next run could not replace it.
    file_status made;
    if ((error = scratch->status(&made))) return replace_step::write_scratch;
    if ((made.mode & 0600) != 0600) {
      made.mode |= 0600;
      if ((error = scratch->take_owner_and_mode(made))) return replace_step::write_scratch;
    }
  }
  // Data first, then the name: a rename that reached the disk before the data would leave
  // the target naming an empty or partial file after a power cut.
  if ((error = scratch->sync())) return replace_step::write_scratch;
  error = scratch->close();
  scratch.reset();
  if (error) return replace_step::write_scratch;
  // What the game wrote since the file was read is not to be lost under the new content.
  if (read_as) {
    file_status now;
    if ((error = fs.status(target, &now)) || !unchanged_since(*read_as, now)) {
      (void)fs.remove(scratch_name);
      return replace_step::changed_meanwhile;
    }
  }
  if ((error = fs.rename_replace(scratch_name, target))) {
    // A target the game wrote to meanwhile keeps what was written to it.
    if (file_status now; read_as && !fs.status(target, &now) && !unchanged_since(*read_as, now)) {
      (void)fs.remove(scratch_name);
      return replace_step::changed_meanwhile;
    }
    // A target that may not give up its place is as good as one that cannot be erased.
    const bool refused = error == std::errc::permission_denied ||
                         error == std::errc::too_many_symbolic_link_levels ||
                         error == std::errc::not_supported;
    return refused ? replace_step::erase_target : replace_step::rename;
  }
  if ((error = fs.sync_directory())) return replace_step::sync_directory;
  return replace_step::done;
}

std::error_code remove_durably(file_system& fs, const std::string& name) {
  if (std::error_code e = fs.remove(name)) return e;
  return fs.sync_directory();
}

replace_step remove_unchanged(file_system& fs, const std::string& name, const file_status& read_as,
                              std::error_code* why) {
  std::error_code ignored;
  std::error_code& error = why ? *why : ignored;
  file_status now;
  if ((error = fs.status(name, &now)) || !unchanged_since(read_as, now))
    return replace_step::changed_meanwhile;
  error = remove_durably(fs, name);
  if (error && !fs.status(name, &now) && !unchanged_since(read_as, now))
    return replace_step::changed_meanwhile;  // it keeps what the game wrote to it meanwhile
  return error ? replace_step::erase_target : replace_step::done;
}

}  // namespace vk::platform
