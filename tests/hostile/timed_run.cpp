#include "hostile/timed_run.hpp"

#ifdef _WIN32
#include <stdexcept>

namespace vk::test {

started_program::started_program(const std::string& program, const std::string& directory,
                                 const run_options& how)
    : deadline_(std::chrono::steady_clock::now() + how.limit) {
  // A test that needs either skips on Windows; one that forgets fails here.
  if (how.as_nobody || how.umask != run_options{}.umask)
    throw std::logic_error("no umask and no other user on Windows");
  child_ = std::make_unique<windows_child>(program, how.arguments, directory, std::nullopt);
}

started_program::~started_program() = default;

bool started_program::running() {
  return child_->running();
}

run_outcome started_program::wait() {
  run_outcome result;
  result.timed_out = !child_->wait_until(deadline_);
  result.status = child_->status();
  result.out = with_lf_line_ends(child_->out());
  result.err = with_lf_line_ends(child_->err());
  return result;
}

std::string why_not_as_nobody() {
  return "POSIX only: another user through setpriv";
}

}  // namespace vk::test
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "support/emulator.hpp"

namespace vk::test {

started_program::started_program(const std::string& program, const std::string& directory,
                                 const run_options& how)
    : deadline_(std::chrono::steady_clock::now() + how.limit) {
  std::vector<std::string> argv;
  if (how.as_nobody)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (!how.of_the_host)
    for (std::string& word : emulator_words()) argv.push_back(std::move(word));
  argv.push_back(program);
  argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int none = ::open("/dev/null", O_RDONLY);
    if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
        ::chdir(directory.c_str()) != 0)
      ::_exit(126);
    ::umask(how.umask);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

started_program::~started_program() {
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool started_program::running() {
  if (ended_) return false;
  if (::waitpid(pid_, &raw_status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

run_outcome started_program::wait() {
  run_outcome result;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int ready = ::poll(fds, 2, int(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        into[i]->append(chunk, std::size_t(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (!ended_) {
    if (result.timed_out) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &raw_status_, 0);
    ended_ = true;
  }
  result.status = WIFEXITED(raw_status_) ? WEXITSTATUS(raw_status_) : 128 + WTERMSIG(raw_status_);
  return result;
}

std::string why_not_as_nobody() {
  if (::geteuid() != 0) return "";  // already no root: the test runs as it is
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "no /usr/bin/setpriv to switch user";
  run_options how;
  how.arguments = {"-u"};
  how.as_nobody = true;
  how.of_the_host = true;
  const run_outcome r = run_within("/usr/bin/id", "/", how);
  if (r.status != 0 || r.out != "65534\n") return "setpriv cannot switch to nobody: " + r.err;
  return "";
}

}  // namespace vk::test
#endif
