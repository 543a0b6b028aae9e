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
  command->add_option("DIR", request->directory, "a new or empty directory")->required();
  command->add_option("--players", request->options.players, "how many players")
      ->check(CLI::Range(1, most_sample_players))
      ->capture_default_str();
  command->add_option("--seed", request->options.seed, "the seed of the made-up game")
      ->capture_default_str();
  return {command, [request] { return sample_command(request->directory, request->options); }};
}

}  // namespace vk::data
