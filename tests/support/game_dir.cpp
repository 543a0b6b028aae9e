#include "support/game_dir.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "support/emulator.hpp"

namespace vk::test {

namespace fs = std::filesystem;

scratch_directory::scratch_directory() {
  std::string pattern = (fs::temp_directory_path() / "vk-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const std::error_code e = platform::open_directory(path_, &files_))
    throw std::system_error(e, "cannot open " + path_);
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  // Give write permission back so that everything can be removed.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void scratch_directory::write(const std::string& name, const bytes& content) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

std::optional<bytes> scratch_directory::read(const std::string& name) const {
  if (!fs::is_regular_file(file(name))) return std::nullopt;
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void scratch_directory::write_protect(const std::string& name) const {
  if (::chmod(file(name).c_str(), 0444) != 0) throw std::runtime_error("chmod " + name);
}

std::vector<std::pair<std::string, bytes>> scratch_directory::snapshot() const {
  std::vector<std::pair<std::string, bytes>> files;
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    files.emplace_back(name, read(name).value_or("<not a file>"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

program_result run_program(const std::string& program, const scratch_directory& dir) {
  // Standard error goes to a file outside the game directory.
  std::string error_file = (fs::temp_directory_path() / "vk-test-err-XXXXXX").string();
  const int error_fd = ::mkstemp(error_file.data());
  if (error_fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(error_fd);
  const std::string command = "cd '" + dir.path() + "' && exec " + emulator_prefix() + "'" +
                              program + "' </dev/null 2>'" + error_file + "'";
  program_result result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::ifstream error_in(error_file, std::ios::binary);
  std::ostringstream error;
  error << error_in.rdbuf();
  result.error = error.str();
  ::unlink(error_file.c_str());
  return result;
}

}  // namespace vk::test
