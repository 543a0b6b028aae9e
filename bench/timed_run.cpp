#include "timed_run.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vk::bench {
namespace {

namespace fs = std::filesystem;

double seconds_of(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the memory this process freed back to the system: a child forked from it would
// otherwise count those pages in its own peak.
void shrink() {
  ::malloc_trim(0);
}

}  // namespace

child_result run_in(const fs::path& dir, const std::vector<std::string>& command,
                    const fs::path& output_file) {
  // A cross build's programs start in the target's emulator (VK_EMULATOR: its words, by
  // spaces; empty for a native build).
  std::vector<std::string> words;
  std::istringstream emulator(VK_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  shrink();

  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(in, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (::wait4(pid, &raw, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  ::clock_gettime(CLOCK_MONOTONIC, &end);

  child_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.output = read_whole(output_file);
  result.measured.seconds =
      double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
  result.measured.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  result.measured.peak_mib = double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return result;
}

void fresh_copy(const fs::path& pristine, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (const fs::directory_entry& entry : fs::directory_iterator(pristine))
    fs::copy_file(entry.path(), work / entry.path().filename());
  ::sync();
}

}  // namespace vk::bench
