// The pieces of the command line the subcommands set up theirs with, and those several share,
// written once: the footer of exit statuses, --type, the game directory and the backup options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vk::data {

struct backup_options;

inline constexpr const char* exit_statuses =
    "Exit status: 0 done, 1 problems found, 2 a usage or an input/output error.";

// A subcommand of `app`, its help ending in the exit statuses.
CLI::App* add_command(CLI::App& app, const char* name, const char* description);

// The options of one command, set up here alone: each file that includes CLI11 holds its own
// copies of its validators, built at every start.
enum class need : bool { optional, required };
void add_text(CLI::App* command, const char* name, std::string& value, const char* help,
              need needed = need::optional);
void add_texts(CLI::App* command, const char* name, std::vector<std::string>& values,
               const char* help, need needed = need::optional);
void add_flag(CLI::App* command, const char* name, bool& value, const char* help);
// A number from `low` to `high`, its default shown.
void add_count(CLI::App* command, const char* name, int& value, const char* help, int low,
               int high);
// Any number, its default shown.
void add_number(CLI::App* command, const char* name, std::uint64_t& value, const char* help);

// --type: the records a file holds where its name does not tell.
void add_type_option(CLI::App* command, std::string& type);

// DIR, the game directory, "." unless given.
void add_game_directory(CLI::App* command, std::string& directory);

// --to, the backups of the game.
void add_backups_option(CLI::App* command, std::string& to);

// DIR and --to, then --keep (how many backups stay) when `keep` is set.
enum class with_keep : bool { no, yes };
void add_backup_options(CLI::App* command, backup_options& options, with_keep keep);

}  // namespace vk::data
