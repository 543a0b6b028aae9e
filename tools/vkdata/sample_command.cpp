#include <filesystem>

#include "commands.hpp"
#include "data_file.hpp"
#include "tool_failure.hpp"

namespace vk::data {

int sample_command(const std::string& directory, const sample_options& options) {
  namespace stdfs = std::filesystem;
  std::error_code e;
  // Never over a real game: only into a new or an empty directory.
  if (stdfs::exists(directory, e)) {
    if (!stdfs::is_directory(directory, e)) fail(directory + " exists and is not a directory");
    if (!stdfs::is_empty(directory, e))
      fail(directory + " is not empty: a sample game goes only into a new or an empty directory");
  } else if (stdfs::create_directories(directory, e); e) {
    fail("cannot create " + directory + ": " + e.message());
  }
  for (const auto& [name, content] : make_sample(options))
    replace_whole_file((stdfs::path(directory) / name).string(), content);
  return status_ok;
}

}  // namespace vk::data
