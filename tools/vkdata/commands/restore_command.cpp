#include <filesystem>
#include <iostream>
#include <memory>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/backup.hpp"
#include "lib/night_journal.hpp"
#include "lib/night_log.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {

int restore_command(const restore_options& options, std::ostream& out) {
  fail_when_missing(options.directory);
  fail_when_missing(options.backup);
  const locked_game game = lock_game_directory(options.directory);
  // Without --to, the game's backups are beside it; where nothing there names the game, the
  // backups directory that holds the backup is taken for them.
  std::string backups = backups_of(options.directory, options.to);
  if (options.to.empty() && game_identity(backups).empty()) backups = holder_of(options.backup);
  // The journal of a night that did not finish lies among the backups, the restored one's too.
  const std::string unfinished = unfinished_night_notice(options.directory, backups);
  if (!unfinished.empty()) out << unfinished << '\n';
  const restore_plan plan = plan_restore(options.backup, *game.exact, backups, options.other_game);
  const std::string where = options.directory == "." ? std::string("the game") : options.directory;
  if (!plan.changes()) {
    out << where << " is as " << options.backup << " holds it already\n";
    return status_ok;
  }
  // The game as it is, so that the restore can be undone.
  const std::string when = local_time("%Y-%m-%d %H:%M:%S");
  platform::file_status players;
  std::string before;
  if (!game.blind->status("PLAYER.DAT", &players)) before = make_backup(*game.exact, backups).path;
  put_back(plan, *game.exact);
  const std::string undo = before.empty()
                               ? "the game held no PLAYER.DAT, so no backup of it was made"
                               : "the game as it was before is the backup " + before;
  append_log_line(
      (std::filesystem::path(backups) / "night.log").string(),
      when + " restored from " + quote_text(options.backup) + "; " +
          (before.empty() ? undo : "the game as it was before is the backup " + quote_text(before)),
      options.directory);
  out << where << " is as " << options.backup << " holds it; " << undo << '\n';
  // The game is as the sysop chose: the unfinished night is not to be rolled back over it.
  if (!unfinished.empty()) {
    night_journal journal(backups);
    if (const std::error_code e = journal.remove(); !e)
      out << "the record of the unfinished night is removed\n";
  }
  return status_ok;
}

registered_command register_restore(CLI::App& app) {
  auto options = std::make_shared<restore_options>();
  CLI::App* command = add_command(
      app, "restore",
      "Puts the game in DIR back as BACKUP holds it, under the directory's lock: every file "
      "as it was (bytes, permission bits, time of last write), each replaced in one atomic "
      "step, and the game files the backup does not hold removed. Other files stay. First it "
      "proves the backup (every checksum, and that it is this game's) and refuses, changing "
      "nothing, a backup that fails, another game's (unless --other-game), one without "
      "PLAYER.DAT, and a game file to replace or remove that is write-protected. Then it "
      "makes a backup of the game as it is (so that the restore can be undone) and logs one "
      "line in night.log.");
  add_text(command, "BACKUP", options->backup, "a backup made by vkdata backup", need::required);
  add_game_directory(command, options->directory);
  add_backups_option(command, options->to);
  add_flag(command, "--other-game", options->other_game,
           "restore a backup of another game (or of one whose backups are not known)");
  return {command, [options] { return restore_command(*options, std::cout); }};
}

}  // namespace vk::data
