#include "backup.hpp"
#include "commands.hpp"
#include "tool_failure.hpp"

namespace vk::data {

int backup_command(const backup_options& options, std::ostream& out) {
  const locked_game game = lock_game_directory(options.directory);
  const std::string backups = options.to.empty() ? default_backups(options.directory) : options.to;
  out << make_backup(*game.exact, backups) << '\n';
  keep_newest_backups(backups, options.keep);
  return status_ok;
}

int restore_command(const std::string& backup, const std::string& directory, std::ostream& out) {
  const locked_game game = lock_game_directory(directory);
  restore_backup(backup, *game.exact);
  out << (directory == "." ? std::string("the game") : directory) << " is as " << backup
      << " holds it\n";
  return status_ok;
}

}  // namespace vk::data
