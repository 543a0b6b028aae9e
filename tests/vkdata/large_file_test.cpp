// A player file of 3 GiB, sparse so that it costs no disk: check, dump and set go through it
// a record at a time, in memory bounded by the record and not by the file. A preview holds
// no more than the file the night changes in place.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "run_vkdata.hpp"
#include "support/emulator.hpp"

namespace vk::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#define VK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VK_SANITIZED 1
#endif
#endif

// The sanitizers' checks, or an emulator, make each record cost some twenty times as much: a
// smaller file keeps the test short, and the bound is the same, the file's size being no part
// of it.
#ifdef VK_SANITIZED
constexpr bool slow_records = true;
#else
constexpr bool slow_records = false;
#endif
const std::uint64_t file_size =
    slow_records || !emulator_words().empty() ? std::uint64_t(256) << 20 : std::uint64_t(3) << 30;
constexpr long most_memory_kib = 64 * 1024;

struct measured_run {
  int status = -1;
  long peak_kib = 0;  // the child's own peak resident memory
};

// Runs vkdata in `dir` with its standard output to `out`, measuring the child alone.
measured_run run_measured(const std::string& dir, const std::vector<std::string>& arguments,
                          const std::string& out) {
  // Under a cross build the tool starts in the target's emulator.
  std::vector<std::string> words = emulator_words();
  words.emplace_back(VKDATA_PATH);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDWR);
    if (fd < 0 || null < 0 || ::dup2(fd, 1) < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      _exit(127);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  measured_run run;
  int raw = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &raw, 0, &usage) != child) return run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.peak_kib = usage.ru_maxrss;
  return run;
}

std::string last_line(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  return last;
}

// A directory in memory where the system has one: a hole read there costs no page of its own,
// where a disk's file system fills a page of zeros for each, which takes seconds for 3 GiB.
class memory_directory {
 public:
  memory_directory() {
    std::string pattern = (std::filesystem::is_directory("/dev/shm")
                               ? "/dev/shm"
                               : std::filesystem::temp_directory_path().string()) +
                          "/vk-large-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~memory_directory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  memory_directory(const memory_directory&) = delete;
  memory_directory& operator=(const memory_directory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(LargeFile, CheckDumpAndSetStayWithinAFewMegabytesOfMemory) {
  const memory_directory game;
  ASSERT_FALSE(game.path().empty());
  const scratch_directory streams;
  std::ofstream(game.file("VKGAME.DAT"), std::ios::binary) << "3\r\n30\r\n14\r\n";
  std::ofstream(game.file("PLAYER.DAT"), std::ios::binary).close();
  std::filesystem::resize_file(game.file("PLAYER.DAT"), file_size);
  const std::uint64_t records = file_size / record;
  const std::string check_out = streams.file("check");

  // Every record of zeros is numbered 0 and of no class: two problems each, most summed up.
  const measured_run check = run_measured(game.path(), {"check"}, check_out);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(last_line(check_out), std::to_string(2 * records + 1) + " problems found");
  EXPECT_LT(check.peak_kib, most_memory_kib);

  const measured_run dump = run_measured(game.path(), {"dump", "PLAYER.DAT"}, "/dev/null");
  EXPECT_EQ(dump.status, 1) << "the file ends in a partial record";
  EXPECT_LT(dump.peak_kib, most_memory_kib);

  const measured_run set = run_measured(
      game.path(), {"set", "PLAYER.DAT", std::to_string(records), "level=7"}, "/dev/null");
  EXPECT_EQ(set.status, 0);
  EXPECT_LT(set.peak_kib, most_memory_kib);
  EXPECT_EQ(std::filesystem::file_size(game.file("PLAYER.DAT")), file_size);
  std::ifstream changed(game.file("PLAYER.DAT"), std::ios::binary);
  char level[2] = {};
  changed.seekg(std::streamoff((records - 1) * record + 139));
  changed.read(level, 2);
  EXPECT_EQ(level[0], 7);
  EXPECT_EQ(level[1], 0);
  const auto entries = std::distance(std::filesystem::directory_iterator(game.path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2) << "no scratch file stays behind";
}

// The preview of a night that keeps every player but one and withdraws every challenge: the
// new player file is no copy held in memory, only the challenge file the withdrawals change
// in place is, and the directory stays as it was.
TEST(LargeFile, PreviewHoldsNoMoreThanTheFileChangedInPlace) {
  const memory_directory game;
  ASSERT_FALSE(game.path().empty());
  const scratch_directory streams;
  const std::uint64_t players = file_size / 6 / record;
  const std::uint64_t challenges = ((slow_records ? std::uint64_t(8) : 32) << 20) / chal_rec;
  std::ofstream(game.file("VKGAME.DAT"), std::ios::binary) << "3\r\n30\r\n14\r\n";
  {
    // The last player, of no name, has been away 21 days: every challenge of no name is
    // withdrawn with them.
    std::ofstream(game.file("PLAYER.DAT"), std::ios::binary).close();
    std::filesystem::resize_file(game.file("PLAYER.DAT"), players * record);
    std::fstream last(game.file("PLAYER.DAT"), std::ios::binary | std::ios::in | std::ios::out);
    last.seekp(std::streamoff((players - 1) * record + player_fields::last_on.offset));
    last.write("\xeb\xff", 2);
  }
  std::ofstream(game.file("VKCHAL.DAT"), std::ios::binary).close();
  std::filesystem::resize_file(game.file("VKCHAL.DAT"), challenges * chal_rec);
  const std::uint64_t challenge_bytes = challenges * chal_rec;

  // What the tool takes before it does anything (much more under the sanitizers or an
  // emulator), for the bound.
  const measured_run idle = run_measured(game.path(), {"--version"}, "/dev/null");
  ASSERT_EQ(idle.status, 0);
  const measured_run preview = run_measured(game.path(), {"preview"}, streams.file("preview"));
  EXPECT_EQ(preview.status, 0);
  const std::string shown = streams.read("preview").value_or("");
  EXPECT_NE(shown.find("\nplayers: " + std::to_string(players) + " before, " +
                       std::to_string(players - 1) + " after, 1 dropped\n"),
            std::string::npos)
      << shown.substr(0, 2000);
  EXPECT_NE(shown.find("\nVKCHAL.DAT: " + std::to_string(challenges) + " records, " +
                       std::to_string(challenges) + " expire, 0 survive\n"),
            std::string::npos);
  EXPECT_NE(shown.find("\nranking afterwards, as VKBULL.MSG shows it (10 of 199 rows):\n"),
            std::string::npos);
  EXPECT_LT(preview.peak_kib, idle.peak_kib + long(challenge_bytes / 1024) + 16 * 1024)
      << "the player file is " << players * record / 1024 << " KiB, " << idle.peak_kib
      << " KiB at the start";
  EXPECT_EQ(std::filesystem::file_size(game.file("PLAYER.DAT")), players * record);
  EXPECT_EQ(std::filesystem::file_size(game.file("VKCHAL.DAT")), challenge_bytes);
  const auto entries = std::distance(std::filesystem::directory_iterator(game.path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 3) << "the preview makes no file";
}

}  // namespace
}  // namespace vk::test
