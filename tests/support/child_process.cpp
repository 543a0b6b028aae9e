#include "support/child_process.hpp"

#ifdef _WIN32
#include <chrono>
#include <optional>
#include <stdexcept>

#include "support/windows_child.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/emulator.hpp"
#endif

namespace vk::test {

std::vector<std::string> built_program(const std::string& path,
                                       const std::vector<std::string>& arguments) {
#ifdef _WIN32
  std::vector<std::string> started;
#else
  std::vector<std::string> started = emulator_words();
#endif
  started.push_back(path);
  started.insert(started.end(), arguments.begin(), arguments.end());
  return started;
}

#ifdef _WIN32
child_result run_child(const std::vector<std::string>& words, const std::string& directory,
                       const standard_input& input) {
  if (words.empty()) throw std::invalid_argument("no program to run");
  if (input.what == standard_input::kind::file)
    throw std::invalid_argument("no standard input from a file on Windows");
  const std::vector<std::string> arguments(words.begin() + 1, words.end());
  const bool closed = input.what == standard_input::kind::closed;
  windows_child child(words.front(), arguments, directory,
                      closed ? std::nullopt : std::optional<std::string>(input.text_or_path),
                      closed ? child_input::closed : child_input::none);
  child.wait_until(std::chrono::steady_clock::time_point::max());
  return {child.status(), child.out(), child.err()};
}
#else
namespace {

// A descriptor closed at the end of its scope.
struct descriptor {
  int fd = -1;
  descriptor() = default;
  explicit descriptor(int f) : fd(f) {}
  ~descriptor() { reset(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void check(bool done, const char* what) {
  if (!done) throw std::system_error(errno, std::generic_category(), what);
}

// The input text in a file of its own, already removed, read from its start: the child reads
// it whatever its size, while this side reads the child's output.
int input_file(const std::string& text) {
  std::string name = (std::filesystem::temp_directory_path() / "vk-test-in-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  check(fd >= 0, "cannot make the input file");
  ::unlink(name.c_str());
  check(::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0, "cannot keep the input file to the child");
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    check(n > 0, "cannot write the input file");
    done += std::size_t(n);
  }
  check(::lseek(fd, 0, SEEK_SET) == 0, "cannot rewind the input file");
  return fd;
}

}  // namespace

child_result run_child(const std::vector<std::string>& words, const std::string& directory,
                       const standard_input& input) {
  if (words.empty()) throw std::invalid_argument("no program to run");
  descriptor in;
  if (input.what == standard_input::kind::text) in.fd = input_file(input.text_or_path);
  std::array<int, 2> out{-1, -1}, err{-1, -1};
  check(::pipe2(out.data(), O_CLOEXEC) == 0 && ::pipe2(err.data(), O_CLOEXEC) == 0,
        "cannot make the pipes");
  descriptor out_read(out[0]), out_write(out[1]), err_read(err[0]), err_write(err[1]);

  std::vector<std::string> owned = words;
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& word : owned) argv.push_back(word.data());
  argv.push_back(nullptr);
  const char* where = directory.empty() ? nullptr : directory.c_str();
  const char* input_path =
      input.what == standard_input::kind::file ? input.text_or_path.c_str() : nullptr;
  const standard_input::kind input_kind = input.what;
  const pid_t child = ::fork();
  check(child >= 0, "cannot start a process");
  if (child == 0) {
    // Only calls a forked child of a threaded process may make.
    if (::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) _exit(127);
    if (where && ::chdir(where) != 0) _exit(127);
    if (input_kind == standard_input::kind::closed) {
      ::close(0);
    } else if (input_kind == standard_input::kind::file) {
      const int fd = ::open(input_path, O_RDONLY);
      if (fd < 0 || (fd != 0 && ::dup2(fd, 0) < 0)) _exit(127);
    } else if (::dup2(in.fd, 0) < 0) {
      _exit(127);
    }
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  out_write.reset();
  err_write.reset();
  in.reset();

  child_result result;
  std::array<pollfd, 2> streams{pollfd{out_read.fd, POLLIN, 0}, pollfd{err_read.fd, POLLIN, 0}};
  std::array<std::string*, 2> into{&result.out, &result.err};
  for (int open = 2; open > 0;) {
    if (::poll(streams.data(), streams.size(), -1) < 0) {
      check(errno == EINTR, "cannot wait for the output");
      continue;
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      std::array<char, 4096> chunk{};
      const ssize_t n = ::read(streams[i].fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        streams[i].fd = -1;  // closed by the descriptor's end
        --open;
      } else {
        into[i]->append(chunk.data(), std::size_t(n));
      }
    }
  }
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0) check(errno == EINTR, "cannot wait for the process");
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return result;
}
#endif

}  // namespace vk::test
