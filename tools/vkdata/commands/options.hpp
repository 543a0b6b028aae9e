// The pieces of the command line that several subcommands share, written once: the footer of
// exit statuses, --type, the game directory and the backup options.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace vk::data {

struct backup_options;

inline constexpr const char* exit_statuses =
    "Exit status: 0 done, 1 problems found, 2 a usage or an input/output error.";

// A subcommand of `app`, its help ending in the exit statuses.
CLI::App* add_command(CLI::App& app, const char* name, const char* description);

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
