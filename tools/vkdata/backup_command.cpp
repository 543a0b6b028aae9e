#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "backup.hpp"

#include "commands.hpp"
#include "night_journal.hpp"
#include "night_log.hpp"
#include "tool_failure.hpp"

namespace vk::data {
namespace {

std::string backups_of(const std::string& directory, const std::string& to) {
  return to.empty() ? default_backups(directory) : to;
}

void missing_directory(const std::string& directory) {
  std::error_code e;
  if (!std::filesystem::exists(std::filesystem::symlink_status(directory, e)))
    fail(directory + " does not exist");
}

// The backups directory that holds `backup`.
std::string holder_of(const std::string& backup) {
  std::filesystem::path holder = std::filesystem::path(backup).lexically_normal();
  if (!holder.has_filename()) holder = holder.parent_path();
  holder = holder.parent_path();
  return holder.empty() ? "." : holder.string();
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  std::array<char, 32> text{};
  const bool large = bytes >= 1024 * 1024;
  std::snprintf(text.data(), text.size(), large ? "%.1f MiB" : "%.1f KiB",
                double(bytes) / (large ? 1024.0 * 1024.0 : 1024.0));
  return text.data();
}

}  // namespace

int backup_command(const backup_options& options, std::ostream& out) {
  missing_directory(options.directory);
  const locked_game game = lock_game_directory(options.directory);
  const std::string backups = backups_of(options.directory, options.to);
  const std::string unfinished = unfinished_night_notice(options.directory, backups);
  if (!unfinished.empty()) out << unfinished << '\n';
  // The backup an unfinished night rolls back to stays, whatever --keep says.
  std::string needed;
  if (!unfinished.empty())
    if (const std::optional<night_record> record = night_journal(backups).read())
      needed = record->backup;
  if (const std::uint64_t short_by = make_room_for_backup(*game.exact, backups, needed))
    fail("no room for a backup in " + backups + ": " + std::to_string(short_by) +
         " bytes short, even with this game's older backups removed; nothing was changed");
  const backup_identity made = make_backup(*game.exact, backups);
  out << made.path << '\n';
  keep_newest_backups(backups, options.keep, needed);
  return status_ok;
}

int restore_command(const restore_options& options, std::ostream& out) {
  missing_directory(options.directory);
  missing_directory(options.backup);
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

int backups_command(const backup_options& options, std::ostream& out) {
  missing_directory(options.directory);
  const std::string backups = backups_of(options.directory, options.to);
  std::error_code e;
  if (!std::filesystem::exists(std::filesystem::symlink_status(backups, e))) {
    out << backups << " does not exist: no backups yet\n";
    return status_ok;
  }
  const std::vector<backups_entry> entries = list_backups(backups);
  out << "sequence  made                 size        backup (in " << backups << ")\n";
  for (const backups_entry& entry : entries) {
    std::array<char, 96> row{};
    switch (entry.what) {
      case backups_entry::kind::complete:
        std::snprintf(row.data(), row.size(), "%8llu  %-19s  %10s  ",
                      static_cast<unsigned long long>(entry.sequence), entry.made.c_str(),
                      size_text(entry.bytes).c_str());
        out << row.data() << entry.name << '\n';
        break;
      case backups_entry::kind::cut_short:
        out << "       -  cut short (the next backup removes it)  " << entry.name << '\n';
        break;
      case backups_entry::kind::not_ours:
        out << "       -  not a backup of this game made by vkdata (left alone)  " << entry.name
            << '\n';
        break;
    }
  }
  return status_ok;
}

int verify_command(const std::string& backup, std::ostream& out) {
  missing_directory(backup);
  const std::string backups = holder_of(backup);
  const std::string game = game_identity(backups);
  if (const std::optional<backup_fault> fault = verify_backup(backup, game)) {
    out << fault->message << '\n';
    return status_problems;
  }
  const std::optional<backup_identity> id = identify_backup(backup, game);
  out << backup << ": every file as it was backed up (backup " << (id ? id->sequence : 0)
      << " of its game)\n";
  return status_ok;
}

}  // namespace vk::data
