// The room the benchmark counts for a tree of backups: regular files by their sizes, each once.
#include "disk_use.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/game_dir.hpp"

namespace {

namespace fs = std::filesystem;

// One entry of a tree: a file of `size` bytes, a hard link or a symbolic link to `target`, or
// an empty directory.
struct entry {
  enum kinds { file, hard_link, symbolic_link, directory } kind;
  std::string path;
  std::uintmax_t size;
  std::string target;
};

entry file(std::string path, std::uintmax_t size) {
  return {entry::file, std::move(path), size, {}};
}
entry hard_link(std::string path, std::string target) {
  return {entry::hard_link, std::move(path), 0, std::move(target)};
}
entry symbolic_link(std::string path, std::string target) {
  return {entry::symbolic_link, std::move(path), 0, std::move(target)};
}
entry directory(std::string path) {
  return {entry::directory, std::move(path), 0, {}};
}

void make(const fs::path& root, const entry& e) {
  const fs::path at = root / e.path;
  fs::create_directories(at.parent_path());
  switch (e.kind) {
    case entry::file:
      std::ofstream(at, std::ios::binary) << std::string(static_cast<std::size_t>(e.size), 'x');
      break;
    case entry::hard_link:
      fs::create_hard_link(root / e.target, at);
      break;
    case entry::symbolic_link:
      fs::create_symlink(root / e.target, at);
      break;
    case entry::directory:
      fs::create_directories(at);
      break;
  }
}

struct tree_case {
  const char* what;
  std::vector<entry> entries;
  std::uintmax_t bytes;
};

TEST(Benchmark, TheBackupsRoomCountsEachRegularFileOnceHoweverManyLinksNameIt) {
  const std::vector<tree_case> cases{
      {"nothing but directories and an empty file", {directory("a/b"), file("a/empty", 0)}, 0},
      {"files at every depth", {file("top", 3), file("a/mid", 5), file("a/b/low", 7)}, 15},
      {"a hard link in another directory, as between two backups",
       {file("one/GAME", 11), hard_link("two/GAME", "one/GAME"), file("two/PLAYER", 100)},
       111},
      {"symbolic links to a file and to a directory, not followed",
       {file("d/f", 9), symbolic_link("to-file", "d/f"), symbolic_link("to-dir", "d")},
       9},
  };
  for (const tree_case& c : cases) {
    SCOPED_TRACE(c.what);
    const vk::test::scratch_directory scratch;
    for (const entry& e : c.entries) make(scratch.path(), e);
    EXPECT_EQ(vk::bench::distinct_file_bytes(scratch.path()), c.bytes);
  }
}

}  // namespace
