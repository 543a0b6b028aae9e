#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "lib/backup.hpp"

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/night_journal.hpp"
#include "lib/night_log.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {
namespace {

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
  fail_when_missing(options.directory);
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

int backups_command(const backup_options& options, std::ostream& out) {
  fail_when_missing(options.directory);
  const std::string backups = backups_of(options.directory, options.to);
  std::error_code e;
  if (!std::filesystem::exists(std::filesystem::symlink_status(backups, e))) {
    out << backups << " does not exist: no backups yet\n";
    return status_ok;
  }
  const std::vector<backups_entry> entries = list_backups(backups);
  // size: the files backed up; kept: the room their copies and changes take there
  out << "sequence  made                 size        kept        backup (in " << backups << ")\n";
  for (const backups_entry& entry : entries) {
    std::array<char, 128> row{};
    switch (entry.what) {
      case backups_entry::kind::complete: {
        std::snprintf(row.data(), row.size(), "%8llu  %-19s  %10s  %10s  ",
                      static_cast<unsigned long long>(entry.sequence), entry.made.c_str(),
                      size_text(entry.bytes).c_str(), size_text(entry.stored).c_str());
        out << row.data() << entry.name;
        std::string against;
        for (const backups_entry& base : entries)
          if (std::find(entry.bases.begin(), entry.bases.end(), base.name) != entry.bases.end())
            against += (against.empty() ? "" : ", ") + std::to_string(base.sequence);
        if (!against.empty()) out << "  (changes against " << against << ")";
        out << '\n';
        break;
      }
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
  fail_when_missing(backup);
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

registered_command register_backup(CLI::App& app) {
  auto options = std::make_shared<backup_options>();
  CLI::App* command = add_command(
      app, "backup",
      "Copies every game file of DIR (settings, data files, logs, bulletins, scratch files) into "
      "a new directory named for the date and time under BACKUPS, under the directory's lock: "
      "real copies with their permission bits (a data file may be kept as its changes against "
      "an earlier backup's copy), on the disk before the backup is named. Prints the backup's "
      "path. Only the newest N backups stay, and those they keep changes against.");
  add_backup_options(command, *options, with_keep::yes);
  return {command, [options] { return backup_command(*options, std::cout); }};
}

registered_command register_backups(CLI::App& app) {
  auto options = std::make_shared<backup_options>();
  CLI::App* command = add_command(
      app, "backups",
      "Lists the backups of the game in DIR by sequence number: the date each was made, its "
      "size, the room it takes, its name and the backups it keeps changes against; backups "
      "cut short, and everything else in the backups directory that is no backup of this "
      "game made by vkdata (which vkdata never removes).");
  add_backup_options(command, *options, with_keep::no);
  return {command, [options] { return backups_command(*options, std::cout); }};
}

registered_command register_verify(CLI::App& app) {
  auto backup = std::make_shared<std::string>();
  CLI::App* command = add_command(
      app, "verify",
      "Checks BACKUP whole: its list's own checksum, every file's size and XXH3-128 checksum, "
      "that it holds no file its list does not name and the list's modes are a game file's, "
      "and that it is a backup of the game whose backups directory holds it. Names the damaged "
      "file. Exit status 1: the backup is not sound.");
  add_text(command, "BACKUP", *backup, "a backup made by vkdata backup", need::required);
  return {command, [backup] { return verify_command(*backup, std::cout); }};
}

}  // namespace vk::data
