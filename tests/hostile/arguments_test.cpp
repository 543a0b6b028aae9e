// The arguments a sysop or a BBS gives the built programs: a request for the usage or the
// version, alone, is answered without touching the game; anything else is ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "hostile/hostile_game.hpp"
#include "support/case_name.hpp"

namespace vk::test {
namespace {

using namespace std::chrono_literals;

// Every entry of the directory, and the directory itself, with what a change to it would move.
#ifdef _WIN32
// Windows tells no inode and no change time: the size and the time of the last write.
using stamps = std::map<std::string, std::tuple<std::uintmax_t, std::int64_t>>;

stamps stamps_of(const scratch_directory& dir) {
  namespace fs = std::filesystem;
  const auto stamp = [](const fs::path& path) {
    std::error_code e;
    const std::uintmax_t size = fs::is_directory(path) ? 0 : fs::file_size(path, e);
    EXPECT_FALSE(e) << path.string();
    const auto written = fs::last_write_time(path, e).time_since_epoch().count();
    EXPECT_FALSE(e) << path.string();
    return std::tuple{size, std::int64_t(written)};
  };
  stamps out{{".", stamp(dir.path())}};
  for (const auto& entry : fs::directory_iterator(dir.path()))
    out[entry.path().filename().string()] = stamp(entry.path());
  return out;
}
#else
using stamps = std::map<std::string, std::tuple<ino_t, off_t, std::int64_t, std::int64_t>>;

stamps stamps_of(const scratch_directory& dir) {
  const auto stamp = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    const auto ns = [](const timespec& t) {
      return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return std::tuple{st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  };
  stamps out{{".", stamp(dir.path())}};
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    out[entry.path().filename().string()] = stamp(entry.path().string());
  return out;
}
#endif

struct answer_case {
  const char* name;
  const char* program;
  const char* argument;
  std::vector<std::string> usage_names;  // what the usage must mention; none for the version
};

void PrintTo(const answer_case& c, std::ostream* os) {
  *os << c.name;
}

class Answer : public testing::TestWithParam<answer_case> {};

// While another run holds the directory's lock, so that a program that took it would wait.
TEST_P(Answer, ComesAtOnceWithStatusZeroAndLeavesTheGameAsItWas) {
  const answer_case& c = GetParam();
  const std::string program = std::filesystem::path(c.program).stem().string();  // no .exe
  scratch_directory dir;
  write_game(dir);
  dir.write("VKBULL.ANS", "last night's\r\n");
  const auto before = dir.snapshot();
  const stamps stamped = stamps_of(dir);
  held_lock held(dir);
  ASSERT_TRUE(held.held());

  run_options how;
  how.arguments = {c.argument};
  how.limit = 5s;
  const run_outcome r = run_within(c.program, dir.path(), how);
  held.release();
  ASSERT_FALSE(r.timed_out) << "it waited for the directory's lock";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  if (c.usage_names.empty()) {
    EXPECT_EQ(r.out, program + " " + VK_VERSION + "\n");
  } else {
    EXPECT_EQ(r.out.rfind(program + ": ", 0), 0u) << r.out;
    for (const std::string& named : c.usage_names)
      EXPECT_NE(r.out.find(named), std::string::npos) << "the usage names no " << named;
  }
  EXPECT_EQ(dir.snapshot(), before);
  EXPECT_EQ(stamps_of(dir), stamped);
}

const std::vector<std::string> vkmaint_usage{
    "current directory", "VKGAME.DAT",     "PLAYER.DAT",        "VKCHAL.DAT",    "VKWIN.DAT",
    "VKBET.DAT",         "VKMSG.DAT",      "NEW.DAT",           "TEMP.DAT",      "VKLOG.DAT",
    "VKYLOG.DAT",        "Exit status: 0", "1 after a failure", "standard error"};
const std::vector<std::string> vkbull_usage{"current directory", "PLAYER.DAT",    "VKBULL.ANS",
                                            "VKBULL.MSG",        "VKBULL.TMP",    "Exit status: 0",
                                            "1 after a failure", "standard error"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Answer,
    testing::Values(answer_case{"vkmaint_help", VKMAINT_PATH, "--help", vkmaint_usage},
                    answer_case{"vkmaint_h", VKMAINT_PATH, "-h", vkmaint_usage},
                    answer_case{"vkmaint_slash_question", VKMAINT_PATH, "/?", vkmaint_usage},
                    answer_case{"vkmaint_version", VKMAINT_PATH, "--version", {}},
                    answer_case{"vkbull_help", VKBULL_PATH, "--help", vkbull_usage},
                    answer_case{"vkbull_h", VKBULL_PATH, "-h", vkbull_usage},
                    answer_case{"vkbull_slash_question", VKBULL_PATH, "/?", vkbull_usage},
                    answer_case{"vkbull_version", VKBULL_PATH, "--version", {}}),
    case_name{});

// A BBS's own arguments, or a request that does not stand alone, change nothing of the run:
// the same lines, the same status and the same files as a run without arguments.
TEST(OtherArguments, AreIgnoredAndTheRunGoesOnAsWithout) {
  const std::vector<std::vector<std::string>> argument_lists{
      {"/N1"}, {"-N", "1"}, {"--help", "/N1"}, {"/N1", "--version"}, {"--HELP"}, {"-help"}, {""}};
  for (const char* program : {VKMAINT_PATH, VKBULL_PATH}) {
    scratch_directory without;
    write_game(without);
    const run_outcome expected = run_in(program, without);
    ASSERT_EQ(expected.status, 0) << expected.out;
    for (const std::vector<std::string>& arguments : argument_lists) {
      SCOPED_TRACE(std::string(program) + " " + testing::PrintToString(arguments));
      scratch_directory dir;
      write_game(dir);
      const run_outcome r = run_in(program, dir, arguments);
      EXPECT_EQ(r.status, expected.status);
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(dir.snapshot(), without.snapshot());
    }
  }
}

// The lines a sysop reads end as the console's lines end: CR LF on Windows, where a program's
// standard output is text, LF on POSIX.
std::string output_as_written(const char* program, const std::vector<std::string>& arguments,
                              const scratch_directory& dir) {
#ifdef _WIN32
  // Before the tests' with_lf_line_ends.
  windows_child run(program, arguments, dir.path(), std::nullopt);
  EXPECT_TRUE(run.wait_until(std::chrono::steady_clock::now() + 10s));
  return run.out();
#else
  run_options how;
  how.arguments = arguments;
  return run_within(program, dir.path(), how).out;
#endif
}

TEST(ConsoleLines, EndAsTheSystemsLinesEnd) {
#ifdef _WIN32
  const std::string line_end = "\r\n";
#else
  const std::string line_end = "\n";
#endif
  scratch_directory dir;
  for (const char* program : {VKMAINT_PATH, VKBULL_PATH}) {
    const std::string name = std::filesystem::path(program).stem().string();
    const std::string version = name + " " VK_VERSION;
    EXPECT_EQ(output_as_written(program, {"--version"}, dir), version + line_end);
  }
  // A run's line, in a directory without a game.
  EXPECT_EQ(output_as_written(VKBULL_PATH, {}, dir),
            "No players to process for bulletin." + line_end);
}

}  // namespace
}  // namespace vk::test
