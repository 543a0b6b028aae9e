// vkdata: the sysop's tool to inspect, check, edit and sample the game's files.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "commands/commands.hpp"
#include "commands/options.hpp"
#ifdef _WIN32
#include "platform/windows_headers.hpp"
#endif
#include "lib/tool_failure.hpp"

namespace {

using namespace vk::data;

int run(int argc, char** argv) {
  CLI::App app{
      "Inspects, checks, edits and makes samples of the files of a Valdemorkhast game.\n"
      "Records are numbered from 1, as the game numbers its players.",
      "vkdata"};
  app.require_subcommand(1, 1);
  app.footer(exit_statuses);
  app.set_version_flag("--version", "vkdata " + std::string(vk::program_version));

  const std::vector<registered_command> commands{
      register_dump(app),    register_load(app),   register_set(app),    register_check(app),
      register_preview(app), register_sample(app), register_backup(app), register_restore(app),
      register_backups(app), register_verify(app), register_night(app),  register_publish(app)};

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

  for (const registered_command& command : commands)
    if (*command.command) return command.run();
  return status_error;  // require_subcommand lets none through
}

// The run, and how it ends whatever stops it.
int run_to_the_end(int argc, char** argv) {
  int status;
  try {
    // Both handlers below flush the output first, so that on a shared terminal the message follows
    // the lines printed before the failure.
    status = run(argc, argv);
  } catch (const tool_failure& failure) {
    std::cout.flush();
    std::cerr << "vkdata: " << failure.message << '\n';
    // A tool failure carries its own status; any other exception counts as status_error.
    status = failure.status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vkdata: " << e.what() << '\n';
    status = status_error;
  }
  // Buffered output may meet a full disk only when it is flushed, so the stream is tested after
  // this and not before.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vkdata: cannot write to standard output\n";
    // Replaces even a status of 0: a dump cut short by a failed write must not pass for a complete
    // one.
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
    // The first call only measures. The length -1 means up to and including the terminator, so n
    // counts it too: a lone "é" gives 3, two bytes and the terminator, and two bytes stay after
    // the pop below.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // At least one byte, so that pop_back has something to take when the conversion fails; the
    // argument is then an empty string.
    std::string word(std::size_t(n > 0 ? n : 1), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), n, nullptr, nullptr);
    word.pop_back();  // the terminator
    words.push_back(std::move(word));
  }
  std::vector<char*> argv;
  // Built only once `words` is complete: adding to that vector may move its strings and leave
  // earlier pointers dangling. The vector must also outlive the run, since argv points into it.
  for (std::string& word : words) argv.push_back(word.data());
  // The argument list ends in a null pointer, as a program's argv does, and argc does not count
  // it.
  argv.push_back(nullptr);
  return run_to_the_end(argc, argv.data());
}
#else
// Elsewhere the arguments are passed on as they come, without conversion.
int main(int argc, char** argv) {
  return run_to_the_end(argc, argv);
}
#endif
