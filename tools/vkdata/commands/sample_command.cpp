#include <filesystem>
#include <iostream>
#include <memory>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "lib/data_file.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {

int sample_command(const std::string& directory, const sample_options& options) {
  namespace stdfs = std::filesystem;
  std::error_code e;
  // Never over a real game: only into a new or an empty directory.
  if (stdfs::exists(directory, e)) {
    if (!stdfs::is_directory(directory, e)) fail(directory + " exists and is not a directory");
    if (!stdfs::is_empty(directory, e))
      fail(directory + " is not empty: a sample game goes only into a new or an empty directory");
  } else if (stdfs::create_directories(directory, e); e) {
    fail("cannot create " + directory + ": " + e.message());
  }
  for (const auto& [name, content] : make_sample(options))
    replace_whole_file((stdfs::path(directory) / name).string(), content);
  return status_ok;
}

namespace {

struct sample_request {
  std::string directory;
  sample_options options;
};

}  // namespace

registered_command register_sample(CLI::App& app) {
  auto request = std::make_shared<sample_request>();
  CLI::App* command = add_command(
      app, "sample",
      "Makes a sample game in DIR (new or empty): settings, players of every class at every "
      "stage, challenges, winnings, bets, messages and both logs. The same seed makes the same "
      "files.");
  add_text(command, "DIR", request->directory, "a new or empty directory", need::required);
  add_count(command, "--players", request->options.players, "how many players", 1,
            most_sample_players);
  add_number(command, "--seed", request->options.seed, "the seed of the made-up game");
  return {command, [request] { return sample_command(request->directory, request->options); }};
}

}  // namespace vk::data
