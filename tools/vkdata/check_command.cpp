#include <algorithm>
#include <filesystem>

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
  const std::vector<problem> problems =
      check_game_directory(*open_game_directory(directory), directory);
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
