#include <filesystem>
#include "backup.hpp"

#include "commands.hpp"
#include "night_journal.hpp"
#include "tool_failure.hpp"

namespace vk::data {

int backup_command(const backup_options& options, std::ostream& out) {
  const locked_game game = lock_game_directory(options.directory);
  const std::string backups = options.to.empty() ? default_backups(options.directory) : options.to;
  if (const std::string unfinished = unfinished_night_notice(options.directory, backups);
      !unfinished.empty())
    out << unfinished << '\n';
  out << make_backup(*game.exact, backups) << '\n';
  keep_newest_backups(backups, options.keep);
  return status_ok;
}

int restore_command(const std::string& backup, const std::string& directory, std::ostream& out) {
  const locked_game game = lock_game_directory(directory);
  // The journal of a night that did not finish lies among the backups, the restored one's too.
  const std::string backups =
      std::filesystem::path(backup).lexically_normal().parent_path().string();
  const std::string unfinished = unfinished_night_notice(directory, backups);
  if (!unfinished.empty()) out << unfinished << '\n';
  restore_backup(backup, *game.exact);
  out << (directory == "." ? std::string("the game") : directory) << " is as " << backup
      << " holds it\n";
  // The game is as the sysop chose: the unfinished night is not to be rolled back over it.
  if (!unfinished.empty()) {
    night_journal journal(backups);
    if (const std::error_code e = journal.remove(); !e)
      out << "the record of the unfinished night is removed\n";
  }
  return status_ok;
}

}  // namespace vk::data
