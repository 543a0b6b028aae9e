// vkdata: the sysop's tool to inspect, check, edit and sample the game's files.
#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>
#endif

#include <exception>
#include <iostream>

#include "command_line.hpp"
#include "commands.hpp"
#ifdef _WIN32
#include "platform/windows_headers.hpp"
#endif
#include "tool_failure.hpp"

namespace {

using namespace vk::data;

constexpr const char* exit_statuses =
    "Exit status: 0 done, 1 problems found, 2 a usage or an input/output error.";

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

// dump's JSON Lines are what load reads back: on Windows its standard output is binary, so
// that every line ends in a line feed alone, as everywhere. Messages stay in text mode.
void binary_standard_output() {
#ifdef _WIN32
  std::fflush(stdout);
  ::_setmode(_fileno(stdout), _O_BINARY);
#endif
}

CLI::App* add_command(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(exit_statuses);
  return command;
}

void add_type_option(CLI::App* command, std::string& type) {
  command->add_option("--type", type, type_help())->check(CLI::IsMember(type_names()));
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

int run(int argc, char** argv) {
  CLI::App app{
      "Inspects, checks, edits and makes samples of the files of a Valdemorkhast game.\n"
      "Records are numbered from 1, as the game numbers its players.",
      "vkdata"};
  app.require_subcommand(1, 1);
  app.footer(exit_statuses);
  app.set_version_flag("--version", "vkdata " + std::string(vk::program_version));

  dump_request dump;
  CLI::App* dump_app = add_command(
      app, "dump",
      "Prints every record of player and event files as JSON Lines: one object per record with "
      "its number, every field under its own name (texts as UTF-8) and its whole image in "
      "base64. A partial record at the end of a file is printed too, and reported. VKGAME.DAT "
      "is one object of its values as VKMAINT reads them; logs and bulletins are passed over.");
  dump_app
      ->add_option("FILE", dump.files,
                   "a player, event or settings file: PLAYER.DAT, VKCHAL.DAT, VKGAME.DAT, ...")
      ->required();
  add_type_option(dump_app, dump.type);
  dump_app->add_flag("--table", dump.table, "an aligned table of the fields that matter instead");

  std::string load_file, load_type;
  CLI::App* load_app = add_command(
      app, "load",
      "Writes FILE from JSON Lines on standard input, as dump prints them: each object's fields "
      "are applied over its image (or over zeros without one), in the order of the lines. "
      "Nothing is written when any value does not fit, when standard input cannot be read or "
      "holds a NUL byte, or when it holds no record (unless --empty); otherwise FILE is "
      "replaced in one atomic step.");
  load_app->add_option("FILE", load_file, "the file to write")->required();
  add_type_option(load_app, load_type);
  bool load_empty = false;
  load_app->add_flag("--empty", load_empty,
                     "make FILE empty when standard input holds no records (else refused)");

  std::string set_file, set_type;
  std::vector<std::string> set_words;
  CLI::App* set_app = add_command(
      app, "set",
      "Changes fields of record N of FILE, every other byte as it was; for example "
      "'vkdata set PLAYER.DAT 3 last_on=0' brings player 3 back. Texts of a list are set as "
      "tome[0]=Fireball. VKGAME.DAT takes no N: 'vkdata set VKGAME.DAT max_days=21' writes "
      "the settings anew. Nothing is written when any value does not fit; what changed is "
      "told in one line.");
  set_app->add_option("FILE", set_file, "the file to change")->required();
  set_app
      ->add_option("N FIELD=VALUE", set_words,
                   "the record's number, from 1 (none for VKGAME.DAT), then the fields to "
                   "change and their new values")
      ->required();
  add_type_option(set_app, set_type);

  std::string check_directory = ".";
  CLI::App* check_app = add_command(
      app, "check",
      "Lists what is wrong in a game directory, each with its file, record and field: partial "
      "records, texts without a terminator, player numbers out of place, names too long or with "
      "control bytes, unknown class codes, challenges naming no player, ages above max_days, a "
      "settings file the maintenance run rejects, max_days of 0 or below, a value that does not "
      "read as written, data files write-protected or empty, scratch files left behind (and "
      "what to do about each) and data files in the wrong letter case; and notes who tonight's "
      "run drops, and each player whose name a BBS would read as a display code (with the "
      "vkdata set that renames it).");
  check_app->add_option("DIR", check_directory, "the game directory (default: this one)");

  std::string preview_directory = ".";
  CLI::App* preview_app = add_command(
      app, "preview",
      "Runs tonight's maintenance with VKMAINT's own code on a copy of the game held in memory, "
      "and shows what it would do: the settings, vials, the players dropped, the challenges "
      "withdrawn, the records of each event file that expire and survive, the log's turn, "
      "VKMAINT's lines and status, and the ranking afterwards. Nothing in DIR changes. Exit "
      "status 1: the run would fail.");
  preview_app->add_option("DIR", preview_directory, "the game directory (default: this one)");

  std::string sample_directory;
  sample_options sample;
  CLI::App* sample_app = add_command(
      app, "sample",
      "Makes a sample game in DIR (new or empty): settings, players of every class at every "
      "stage, challenges, winnings, bets, messages and both logs. The same seed makes the same "
      "files.");
  sample_app->add_option("DIR", sample_directory, "a new or empty directory")->required();
  sample_app->add_option("--players", sample.players, "how many players")
      ->check(CLI::Range(1, most_sample_players))
      ->capture_default_str();
  sample_app->add_option("--seed", sample.seed, "the seed of the made-up game")
      ->capture_default_str();

  backup_options backup;
  CLI::App* backup_app = add_command(
      app, "backup",
      "Copies every game file of DIR (settings, data files, logs, bulletins, scratch files) into "
      "a new directory named for the date and time under BACKUPS, under the directory's lock: "
      "real copies with their permission bits, on the disk before the backup is named. Prints "
      "the backup's path. Only the newest N backups stay.");
  backup_app->add_option("DIR", backup.directory, "the game directory (default: this one)");
  backup_app->add_option("--to", backup.to,
                         "the backups of this game (default: DIR's name and .backups, beside it)");
  backup_app->add_option("--keep", backup.keep, "how many backups stay")
      ->check(keep_range)
      ->capture_default_str();

  restore_options restore;
  CLI::App* restore_app = add_command(
      app, "restore",
      "Puts the game in DIR back as BACKUP holds it, under the directory's lock: every file "
      "as it was (bytes, permission bits, time of last write), each replaced in one atomic "
      "step, and the game files the backup does not hold removed. Other files stay. First it "
      "proves the backup (every checksum, and that it is this game's) and refuses, changing "
      "nothing, a backup that fails, another game's (unless --other-game), one without "
      "PLAYER.DAT, and a game file to replace or remove that is write-protected. Then it "
      "makes a backup of the game as it is (so that the restore can be undone) and logs one "
      "line in night.log.");
  restore_app->add_option("BACKUP", restore.backup, "a backup made by vkdata backup")->required();
  restore_app->add_option("DIR", restore.directory, "the game directory (default: this one)");
  restore_app->add_option("--to", restore.to,
                          "the backups of this game (default: DIR's name and .backups, beside it)");
  restore_app->add_flag("--other-game", restore.other_game,
                        "restore a backup of another game (or of one whose backups are not known)");

  backup_options listed;
  CLI::App* backups_app = add_command(
      app, "backups",
      "Lists the backups of the game in DIR by sequence number: the date each was made, its "
      "size and its name; backups cut short, and everything else in the backups directory "
      "that is no backup of this game made by vkdata (which vkdata never removes).");
  backups_app->add_option("DIR", listed.directory, "the game directory (default: this one)");
  backups_app->add_option("--to", listed.to,
                          "the backups of this game (default: DIR's name and .backups, beside it)");

  std::string verify_backup;
  CLI::App* verify_app = add_command(
      app, "verify",
      "Checks BACKUP whole: its list's own checksum, every file's size and XXH3-128 checksum, "
      "that it holds no file its list does not name and the list's modes are a game file's, "
      "and that it is a backup of the game whose backups directory holds it. Names the damaged "
      "file. Exit status 1: the backup is not sound.");
  verify_app->add_option("BACKUP", verify_backup, "a backup made by vkdata backup")->required();

  night_options night;
  CLI::App* night_app = add_command(
      app, "night",
      "The night's run for cron or a BBS event: locks DIR to the end, makes a backup, runs "
      "VKMAINT, then VKBULL, and appends one line to the log. Silent with status 0 after a "
      "complete night; after a failure the backup is restored, the program's line and its "
      "reason are printed, and the status is 1.");
  night_app->add_option("DIR", night.backups.directory, "the game directory (default: this one)");
  night_app->add_option("--to", night.backups.to,
                        "the backups of this game (default: DIR's name and .backups, beside it)");
  night_app->add_option("--keep", night.backups.keep, "how many backups stay")
      ->check(keep_range)
      ->capture_default_str();
  night_app->add_option("--log", night.log,
                        "the log of the nights (default: night.log among "
                        "the backups)");
  night_app->add_option("--publish", night.publish,
                        "after a complete night, publish the ranking in this directory, as "
                        "vkdata publish does");
  night_app->add_flag("--again", night.again,
                      "run even when the last complete night started less than 20 hours ago");

  std::string publish_directory = ".", publish_to;
  CLI::App* publish_app = add_command(
      app, "publish",
      "Ranks the players of PLAYER.DAT as VKBULL does and writes the ranking into OUT for every "
      "place callers look: VKBULL.ANS and VKBULL.MSG as VKBULL writes them, VKBULL.UTF8ANS (the "
      "same screen in UTF-8), VKBULL.ASC (the plain table for packages that expand pipe and MCI "
      "codes, no name opening one), ranking.html (a web page without script) and ranking.json. "
      "Each file is replaced whole through PUBLISH.TMP in OUT, never through a link.");
  publish_app->add_option("DIR", publish_directory, "the game directory (default: this one)");
  publish_app->add_option("--to", publish_to, "the directory the files go to")->required();

  // A word where the subcommand stands that names none is told as such, not as a missing one.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) {
      known = known || command->get_name() == word;
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    if (word == "help") {
      std::cout << app.help();
      return status_ok;
    }
    if (!known) fail("no subcommand " + word + ": the subcommands are " + names);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? status_ok : status_error;
  }

  if (*dump_app) {
    binary_standard_output();
    return dump_command(dump, std::cout, std::cerr);
  }
  if (*load_app) return load_command(load_file, load_type, load_empty, 0, std::cerr);
  if (*set_app) return set_command(set_file, set_type, set_words, std::cout, std::cerr);
  if (*check_app) return check_command(check_directory, std::cout);
  if (*backup_app) return backup_command(backup, std::cout);
  if (*restore_app) return restore_command(restore, std::cout);
  if (*backups_app) return backups_command(listed, std::cout);
  if (*verify_app) return verify_command(verify_backup, std::cout);
  if (*night_app) return night_command(night, std::cout, std::cerr);
  if (*publish_app) return publish_command(publish_directory, publish_to, std::cout);
  if (*preview_app) return preview_command(preview_directory, std::cout);
  return sample_command(sample_directory, sample);
}

// The run, and how it ends whatever stops it.
int run_to_the_end(int argc, char** argv) {
  int status;
  try {
    status = run(argc, argv);
  } catch (const tool_failure& failure) {
    std::cout.flush();
    std::cerr << "vkdata: " << failure.message << '\n';
    status = failure.status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vkdata: " << e.what() << '\n';
    status = status_error;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vkdata: cannot write to standard output\n";
    return status_error;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// Windows hands a program its arguments in UTF-16 (wmain, linked with -municode); the tool
// takes them, as names and texts everywhere, in UTF-8, so that a text such as a player's name
// arrives whole rather than in the console's code page.
int wmain(int argc, wchar_t** wide) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(std::size_t(n > 0 ? n : 1), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), n, nullptr, nullptr);
    word.pop_back();  // the terminator
    words.push_back(std::move(word));
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return run_to_the_end(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return run_to_the_end(argc, argv);
}
#endif
