#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/backup.hpp"
#include "lib/check.hpp"
#include "lib/data_file.hpp"
#include "lib/night_journal.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {

int check_command(const std::string& directory, std::ostream& out) {
  std::error_code e;
  if (!std::filesystem::is_directory(directory, e)) fail(directory + " is not a directory");
  // A night that did not finish comes first: what is found after it may be its half-done work.
  const std::string unfinished = unfinished_night_notice(directory);
  if (!unfinished.empty()) out << unfinished << '\n';
  std::vector<problem> problems = check_game_directory(*open_game_directory(directory), directory);
  // What lies among the game's backups that is none of them: vkdata never removes it.
  const std::string backups = default_backups(directory);
  if (std::filesystem::is_directory(std::filesystem::status(backups, e))) {
    try {
      for (const backups_entry& entry : list_backups(backups))
        if (entry.what == backups_entry::kind::not_ours)
          problems.push_back({(std::filesystem::path(backups) / entry.name).string(), 0, "",
                              "not a backup of this game made by vkdata: pruning leaves it "
                              "there, and it takes room",
                              true});
    } catch (const tool_failure& failure) {
      problems.push_back({backups, 0, "", failure.message, true});
    }
  }
  for (const problem& p : problems) out << describe(p) << '\n';
  const std::string where = directory == "." ? "" : directory + ": ";
  std::size_t count = unfinished.empty() ? 0 : 1;
  for (const problem& p : problems)
    if (!p.note) count += p.count;
  if (count == 0) {
    out << where << "no problems found\n";
    return status_ok;
  }
  out << where << count << (count == 1 ? " problem" : " problems") << " found\n";
  return status_problems;
}

registered_command register_check(CLI::App& app) {
  auto directory = std::make_shared<std::string>(".");
  CLI::App* command = add_command(
      app, "check",
      "Lists what is wrong in a game directory, each with its file, record and field: partial "
      "records, texts without a terminator, player numbers out of place, names too long or with "
      "control bytes, unknown class codes, challenges naming no player, ages above max_days, a "
      "settings file the maintenance run rejects, max_days of 0 or below, a value that does not "
      "read as written, data files write-protected or empty, scratch files left behind (and "
      "what to do about each) and data files in the wrong letter case; and notes who tonight's "
      "run drops, and each player whose name a BBS would read as a display code (with the "
      "vkdata set that renames it).");
  add_game_directory(command, *directory);
  return {command, [directory] { return check_command(*directory, std::cout); }};
}

}  // namespace vk::data
