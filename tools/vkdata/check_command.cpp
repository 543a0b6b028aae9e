#include <filesystem>

#include "check.hpp"
#include "commands.hpp"
#include "data_file.hpp"
#include "tool_failure.hpp"

namespace vk::data {

int check_command(platform::file_system& fs, const std::string& directory, std::ostream& out) {
  std::error_code e;
  if (!std::filesystem::is_directory(directory, e)) fail(directory + " is not a directory");
  std::vector<problem> problems;
  {
    inside_directory inside(directory);
    problems = check_game_directory(fs);
  }
  for (const problem& p : problems) out << describe(p) << '\n';
  const std::string where = directory == "." ? "" : directory + ": ";
  if (problems.empty()) {
    out << where << "no problems found\n";
    return status_ok;
  }
  out << where << problems.size() << (problems.size() == 1 ? " problem" : " problems")
      << " found\n";
  return status_problems;
}

}  // namespace vk::data
