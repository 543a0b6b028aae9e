#include <iostream>
#include <memory>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/backup.hpp"
#include "lib/publish.hpp"
#include "lib/tool_failure.hpp"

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

namespace {

struct publish_request {
  std::string directory = ".", to;
};

}  // namespace

registered_command register_publish(CLI::App& app) {
  auto request = std::make_shared<publish_request>();
  CLI::App* command = add_command(
      app, "publish",
      "Ranks the players of PLAYER.DAT as VKBULL does and writes the ranking into OUT for every "
      "place callers look: VKBULL.ANS and VKBULL.MSG as VKBULL writes them, VKBULL.UTF8ANS (the "
      "same screen in UTF-8), VKBULL.ASC (the plain table for packages that expand pipe and MCI "
      "codes, no name opening one), ranking.html (a web page without script) and ranking.json. "
      "Each file is replaced whole through PUBLISH.TMP in OUT, never through a link.");
  add_game_directory(command, request->directory);
  add_text(command, "--to", request->to, "the directory the files go to", need::required);
  return {command,
          [request] { return publish_command(request->directory, request->to, std::cout); }};
}

}  // namespace vk::data
