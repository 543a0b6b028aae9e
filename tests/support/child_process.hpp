// The one way the tests start a program: its words as they are (no shell between), in a
// directory, with standard input from a text, a file or nothing at all, and its standard
// output, standard error and status kept apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vk::test {

struct standard_input {
  enum class kind { text, file, closed };
  kind what = kind::text;
  std::string text_or_path;

  // Reads `text` (an empty one: the end at once).
  static standard_input text(std::string text) { return {kind::text, std::move(text)}; }
  // Reads the file (or, on POSIX, the directory) at `path`, as the shell's "<path" does.
  static standard_input file(std::string path) { return {kind::file, std::move(path)}; }
  // No standard input at all, as the shell's "<&-".
  static standard_input closed() { return {kind::closed, {}}; }
};

struct child_result {
  int status = -1;  // the exit status, or 128 and the signal that ended it
  std::string out, err;
};

// Runs `words`, the program and its arguments (a program without a directory is looked up on
// PATH), in `directory` (empty: where the test runs), to its end.
child_result run_child(const std::vector<std::string>& words, const std::string& directory = {},
                       const standard_input& input = standard_input::text(""));

// The words that start the built program `path` with `arguments`: under a cross build, in
// the target's emulator.
std::vector<std::string> built_program(const std::string& path,
                                       const std::vector<std::string>& arguments = {});

}  // namespace vk::test
