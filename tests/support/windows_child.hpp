// A built program started on Windows as the tests start one on POSIX: in a directory, with
// standard input from a text or from nothing, and standard output and error kept apart.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vk::test {

// A program's text output with the console's CR LF line ends as the POSIX programs write it.
inline std::string with_lf_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

enum class child_input { none, closed };

class windows_child {
 public:
  // Starts `program` with `arguments` in `directory`. Standard input reads `input`; without
  // one it reads nothing (NUL), or, with child_input::closed, the program has none at all.
  windows_child(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, std::optional<std::string> input,
                child_input without = child_input::none);
  // A program still running at the end is ended.
  ~windows_child();
  windows_child(const windows_child&) = delete;
  windows_child& operator=(const windows_child&) = delete;

  bool running();
  // Waits until the program ends, at most until `deadline`; then ends it. Whether it ended
  // by itself.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

  int status() const { return status_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void* process_ = nullptr;
  std::thread reading_out_, reading_err_, writing_in_;
  std::string out_, err_, in_;
  int status_ = -1;
  bool collected_ = false;
  void collect();
};

}  // namespace vk::test
