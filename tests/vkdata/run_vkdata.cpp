#include "run_vkdata.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "support/emulator.hpp"

namespace vk::test {
namespace {

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

tool_result run(const scratch_directory& dir, const std::vector<std::string>& arguments,
                const scratch_directory& streams, const std::string& stdin_redirection) {
  std::string command = "cd " + shell_quoted(dir.path()) + " && exec " + emulator_prefix() +
                        shell_quoted(VKDATA_PATH);
  for (const std::string& a : arguments) command += " " + shell_quoted(a);
  command += " " + stdin_redirection + " >" + shell_quoted(streams.file("out")) + " 2>" +
             shell_quoted(streams.file("err"));
  const int raw = std::system(command.c_str());
  if (raw == -1) throw std::runtime_error("cannot run vkdata");
  tool_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = streams.read("out").value_or("");
  result.err = streams.read("err").value_or("");
  return result;
}

}  // namespace

tool_result run_vkdata(const scratch_directory& dir, const std::vector<std::string>& arguments,
                       const std::string& input) {
  // The streams live apart from the game directory, so that they are no files of the game.
  const scratch_directory streams;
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
