/*
 * Starts vkdata in a game directory and hands back its exit status and both output streams. On
 * Windows the child process is started directly and its line ends are turned into LF; elsewhere a
 * shell command is put together, with the streams redirected to files in a second scratch
 * directory. In both branches the two public functions differ only in the standard input they pass
 * to a local run().
 */
#include "run_vkdata.hpp"

#ifdef _WIN32
#include <chrono>
#include <optional>
#include <stdexcept>

#include "support/windows_child.hpp"

namespace vk::test {
namespace {

tool_result run(const scratch_directory& dir, const std::vector<std::string>& arguments,
                std::optional<std::string> input, child_input without) {
  windows_child child(VKDATA_PATH, arguments, dir.path(), std::move(input), without);
  // Waits without a time limit, so a vkdata that hangs hangs the test too.
  child.wait_until(std::chrono::steady_clock::time_point::max());
  // dump's standard output is binary, what load reads back, and is taken as it is; every
  // other line is the console's.
  const bool binary = !arguments.empty() && arguments.front() == "dump";
  return {child.status(), binary ? child.out() : with_lf_line_ends(child.out()),
          with_lf_line_ends(child.err())};
}

}  // namespace

tool_result run_vkdata(const scratch_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return run(dir, arguments, input, child_input::none);
}

tool_result run_vkdata_with_stdin(const scratch_directory& dir,
                                  const std::vector<std::string>& arguments,
                                  const std::string& stdin_redirection) {
  // Of the shell's redirections, Windows has "no standard input at all".
  if (stdin_redirection != "<&-")
    throw std::invalid_argument("no Windows form of " + stdin_redirection);
  return run(dir, arguments, std::nullopt, child_input::closed);
}

}  // namespace vk::test
#else
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "support/emulator.hpp"

namespace vk::test {
namespace {

// Within single quotes the shell takes every character as it is except the quote itself. That one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command reads: cd DIR && exec PROGRAM ARGUMENTS REDIRECTIONS. The arguments are quoted, but
// the emulator prefix and `stdin_redirection` go in bare, since the shell has to interpret them.
tool_result run(const scratch_directory& dir, const std::vector<std::string>& arguments,
                const scratch_directory& streams, const std::string& stdin_redirection) {
  // With exec the program takes the shell's place, so its own end, by exit or by signal, is what
  // std::system reports.
  std::string command = "cd " + shell_quoted(dir.path()) + " && exec " + emulator_prefix() +
                        shell_quoted(VKDATA_PATH);
  for (const std::string& a : arguments) command += " " + shell_quoted(a);
  command += " " + stdin_redirection + " >" + shell_quoted(streams.file("out")) + " 2>" +
             shell_quoted(streams.file("err"));
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot run vkdata");
  tool_result result;
  // Death by a signal is given as the shell does, 128 plus its number: a segmentation fault,
  // signal 11, gives 139.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  // If the cd fails, the redirections never happen and the files do not exist; both texts are then
  // empty and the status is the shell's.
  result.out = streams.read("out").value_or("");
  result.err = streams.read("err").value_or("");
  return result;
}

}  // namespace

tool_result run_vkdata(const scratch_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& input) {
  // The streams live apart from the game directory, so that they are no files of the game.
  const scratch_directory streams;
  // Input from a file ends at its last byte, so a program that reads on meets the end of the file
  // and does not wait for a terminal.
  streams.write("in", input);
  return run(dir, arguments, streams, "<" + shell_quoted(streams.file("in")));
}

tool_result run_vkdata_with_stdin(const scratch_directory& dir,
                                  const std::vector<std::string>& arguments,
                                  const std::string& stdin_redirection) {
  const scratch_directory streams;
  return run(dir, arguments, streams, stdin_redirection);
}

}  // namespace vk::test
#endif
