// The subcommands of vkdata. Each returns the exit status: 0 done, 1 problems found,
// 2 (or a tool_failure thrown) for a usage or an input/output error. Each command's file sets
// up its options on the command line (register_NAME) and runs it.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "lib/sample.hpp"

namespace CLI {
class App;
}

namespace vk::data {

// A subcommand set up on the command line: `run` runs it with the options parsed into it,
// once `command` is the one the line names.
struct registered_command {
  CLI::App* command;
  std::function<int()> run;
};

// In the order of `vkdata --help`.
registered_command register_dump(CLI::App& app);
registered_command register_load(CLI::App& app);
registered_command register_set(CLI::App& app);
registered_command register_check(CLI::App& app);
registered_command register_preview(CLI::App& app);
registered_command register_sample(CLI::App& app);
registered_command register_backup(CLI::App& app);
registered_command register_restore(CLI::App& app);
registered_command register_backups(CLI::App& app);
registered_command register_verify(CLI::App& app);
registered_command register_night(CLI::App& app);
registered_command register_publish(CLI::App& app);

struct dump_request {
  std::vector<std::string> files;
  std::string type;  // empty: known from each file's name
  bool table = false;
};
int dump_command(const dump_request& request, std::ostream& out, std::ostream& err);

// Reads the records from the file descriptor `input`; an input without any is refused unless
// `empty_allowed`.
int load_command(const std::string& file, const std::string& type, bool empty_allowed, int input,
                 std::ostream& err);

// `words` are N and FIELD=VALUE..., or NAME=VALUE... for VKGAME.DAT. Confirms on `out` what
// it changed, in one line.
int set_command(const std::string& file, const std::string& type,
                const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

int check_command(const std::string& directory, std::ostream& out);

// Shows what tonight's VKMAINT run would do in `directory`, which stays as it is.
int preview_command(const std::string& directory, std::ostream& out);

int sample_command(const std::string& directory, const sample_options& options);

// Where backups go and how many stay.
struct backup_options {
  std::string directory = ".";
  std::string to;        // empty: beside the game directory (default_backups)
  std::size_t keep = 7;  // the newest backups kept; older ones are removed
};
int backup_command(const backup_options& options, std::ostream& out);

// Puts the ranking of the game in `directory` into the directory `to`: the bulletins, the
// same screen in UTF-8, the plain table, the web page and the JSON document.
int publish_command(const std::string& directory, const std::string& to, std::ostream& out);

struct restore_options {
  std::string backup;
  std::string directory = ".";
  std::string to;  // the game's backups: empty, beside the game directory
  bool other_game = false;
};
// Proves the backup and the game first, makes a backup of the game as it is, then restores.
int restore_command(const restore_options& options, std::ostream& out);

// Lists the backups of the game directory (or those of `to`).
int backups_command(const backup_options& options, std::ostream& out);

// Checks every checksum of the backup and that it is of the game whose backups hold it.
int verify_command(const std::string& backup, std::ostream& out);

struct night_options {
  backup_options backups;
  std::string log;      // empty: night.log among the backups
  std::string publish;  // where the ranking is published after a complete night; empty: nowhere
  bool again = false;   // runs even within 20 hours of the last complete night
};
int night_command(const night_options& options, std::ostream& out, std::ostream& err);

}  // namespace vk::data
