#include "support/game_dir.hpp"

#include "support/child_process.hpp"
#ifdef _WIN32
#include "support/windows_child.hpp"
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vk::test {

namespace fs = std::filesystem;

// A new directory of the system's temporary directory, made by this call alone.
std::string new_directory(const std::string& prefix) {
  static std::mt19937_64 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = fs::temp_directory_path() / (prefix + std::to_string(names()));
    std::error_code e;
    if (fs::create_directory(path, e)) return path.string();
    if (e) throw std::system_error(e, "cannot make " + path.string());
  }
  throw std::runtime_error("cannot make a scratch directory");
}

scratch_directory::scratch_directory() {
  path_ = new_directory("vk-test-");
  if (const std::error_code e = platform::open_directory(path_, &files_))
    throw std::system_error(e, "cannot open " + path_);
}

scratch_directory::~scratch_directory() {
  // The directory's own file system first: on Windows it holds the directory in place.
  files_.reset();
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
  // On Windows, the read-only attribute.
  std::error_code e;
  fs::permissions(file(name),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, e);
  if (e) throw std::system_error(e, "cannot write-protect " + name);
}

std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
  const child_result r = run_child(built_program(program), dir.path());
#ifdef _WIN32
  return {r.status, with_lf_line_ends(r.out), with_lf_line_ends(r.err)};
#else
  return {r.status, r.out, r.err};
#endif
}

}  // namespace vk::test
