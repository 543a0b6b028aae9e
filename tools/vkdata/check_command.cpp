#include <algorithm>
#include <filesystem>

#include "backup.hpp"
#include "check.hpp"
#include "commands.hpp"
#include "data_file.hpp"
#include "night_journal.hpp"
#include "tool_failure.hpp"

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

}  // namespace vk::data
