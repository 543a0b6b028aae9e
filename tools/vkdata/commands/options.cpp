#include "commands/options.hpp"

#include <CLI/CLI.hpp>

#include <vector>

#include "commands/commands.hpp"
#include "lib/record_types.hpp"

namespace vk::data {
namespace {

std::vector<std::string> type_names() {
  std::vector<std::string> names;
  for (const record_type& t : record_types()) names.emplace_back(t.name);
  return names;
}

std::string type_help() {
  std::string help = "the records the file holds, when its name does not tell (";
  for (const record_type& t : record_types()) {
    help += std::string(t.name) + ": " + std::string(t.file_name);
    help += &t == &record_types().back() ? ")" : ", ";
  }
  return help;
}

// How many backups stay: from one, for the night's rollback, to a year of nights.
const CLI::Validator keep_range(
    [](const std::string& text) {
      const bool digits = !text.empty() && text.size() <= 3 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      if (digits && std::stoi(text) >= 1 && std::stoi(text) <= 365) return std::string();
      return "how many backups stay is a number from 1 to 365, not " + text;
    },
    "1 to 365");

}  // namespace

CLI::App* add_command(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(exit_statuses);
  return command;
}

void add_text(CLI::App* command, const char* name, std::string& value, const char* help,
              need needed) {
  CLI::Option* option = command->add_option(name, value, help);
  if (needed == need::required) option->required();
}

void add_texts(CLI::App* command, const char* name, std::vector<std::string>& values,
               const char* help, need needed) {
  CLI::Option* option = command->add_option(name, values, help);
  if (needed == need::required) option->required();
}

void add_flag(CLI::App* command, const char* name, bool& value, const char* help) {
  command->add_flag(name, value, help);
}

void add_count(CLI::App* command, const char* name, int& value, const char* help, int low,
               int high) {
  command->add_option(name, value, help)->check(CLI::Range(low, high))->capture_default_str();
}

void add_number(CLI::App* command, const char* name, std::uint64_t& value, const char* help) {
  command->add_option(name, value, help)->capture_default_str();
}

void add_type_option(CLI::App* command, std::string& type) {
  command->add_option("--type", type, type_help())->check(CLI::IsMember(type_names()));
}

void add_game_directory(CLI::App* command, std::string& directory) {
  command->add_option("DIR", directory, "the game directory (default: this one)");
}

void add_backups_option(CLI::App* command, std::string& to) {
  command->add_option("--to", to,
                      "the backups of this game (default: DIR's name and .backups, beside it)");
}

void add_backup_options(CLI::App* command, backup_options& options, with_keep keep) {
  add_game_directory(command, options.directory);
  add_backups_option(command, options.to);
  if (keep == with_keep::yes)
    command->add_option("--keep", options.keep, "how many backups stay")
        ->check(keep_range)
        ->capture_default_str();
}

}  // namespace vk::data
