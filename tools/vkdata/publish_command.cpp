#include "backup.hpp"
#include "commands.hpp"
#include "publish.hpp"
#include "tool_failure.hpp"

namespace vk::data {

int publish_command(const std::string& directory, const std::string& to, std::ostream& out) {
  // The players are read under the game's lock, as a night reads them: never half-written.
  const locked_game game = lock_game_directory(directory);
  const std::vector<std::string> written = publish_ranking(*game.blind, to);
  if (written.empty()) fail("no PLAYER.DAT in " + directory + ": no players to publish");
  std::string line = "published";
  for (const std::string& name : written) line += (&name == written.data() ? " " : ", ") + name;
  out << line << " in " << to << '\n';
  return status_ok;
}

}  // namespace vk::data
