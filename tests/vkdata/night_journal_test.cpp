// The night as one step, through the built vkdata: killed at any system call, stopped by a
// signal, beside a game that writes, twice at once, on a full disk, as root, among planted
// links; each followed by the next night, which leaves the game one night on.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "records.hpp"
#include "run_vkdata.hpp"
#include "support/emulator.hpp"

namespace vk::test {
namespace {

namespace stdfs = std::filesystem;

// A sample game and the same game one night on, made once.
struct nights {
  scratch_directory start, one_night_on;
  nights() {
    EXPECT_EQ(run_vkdata(start, {"sample", start.path(), "--players", "60", "--seed", "42"}).status,
              0);
    copy_into(start, one_night_on);
    const scratch_directory backups;
    const tool_result r = run_vkdata(one_night_on, {"night", "--to", backups.path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  static void copy_into(const scratch_directory& from, const scratch_directory& to) {
    for (const auto& entry : stdfs::directory_iterator(from.path()))
      stdfs::copy_file(entry.path(), stdfs::path(to.path()) / entry.path().filename(),
                       stdfs::copy_options::overwrite_existing);
  }
};

const nights& sample_nights() {
  static const nights made;
  return made;
}

// The log's lines, each without its line end (CR LF on Windows).
std::vector<std::string> log_lines_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines = lines_of(std::string(std::istreambuf_iterator<char>(in), {}));
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

// The game that a second night of the same day leaves as it is: refused, status 0, one line.
TEST(NightDay, ASecondNightWithinTwentyHoursIsRefusedUnlessAgain) {
  const nights& n = sample_nights();
  const scratch_directory game, backups;
  nights::copy_into(n.start, game);
  ASSERT_EQ(run_vkdata(game, {"night", "--to", backups.path()}).status, 0);
  const auto after_one = game.snapshot();
  EXPECT_EQ(after_one, n.one_night_on.snapshot());

  const tool_result refused = run_vkdata(game, {"night", "--to", backups.path()});
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(lines_of(refused.out).size(), 1u) << refused.out;
  EXPECT_NE(refused.out.find("less than 20 hours ago; vkdata night --again runs another"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.err, "");
  EXPECT_EQ(game.snapshot(), after_one);
  std::vector<std::string> lines = log_lines_of(backups.file("night.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(" refused: the last night started \""), std::string::npos) << lines[1];

  // A clock gone back: the last night started later than now.
  std::string last = lines[0];
  last.replace(0, 4, "2999");
  {
    std::ofstream log(backups.file("night.log"), std::ios::binary | std::ios::app);
    log << last << '\n';
  }
  const tool_result behind = run_vkdata(game, {"night", "--to", backups.path()});
  EXPECT_EQ(behind.status, 0);
  EXPECT_NE(behind.out.find("later than the clock reads now"), std::string::npos) << behind.out;
  EXPECT_EQ(game.snapshot(), after_one);

  const tool_result again = run_vkdata(game, {"night", "--to", backups.path(), "--again"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(again.out, "");
  EXPECT_NE(game.snapshot(), after_one);
}

TEST(NightDay, TwoNightsStartedTogetherChangeTheGameOnce) {
  const nights& n = sample_nights();
  const scratch_directory game, backups;
  nights::copy_into(n.start, game);
  tool_result first, second;
  std::thread other([&] { second = run_vkdata(game, {"night", "--to", backups.path()}); });
  first = run_vkdata(game, {"night", "--to", backups.path()});
  other.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ((first.out + second.out).find("vkdata night --again runs another") != std::string::npos,
            true)
      << first.out << second.out;
  EXPECT_EQ(game.snapshot(), n.one_night_on.snapshot());
}

// A name that holds a line end and a quote stays within its line, quoted and escaped.
TEST(NightLog, ANameWithALineEndAndAQuoteStaysOneFieldOfOneLine) {
  const nights& n = sample_nights();
  const scratch_directory game, backups;
  nights::copy_into(n.start, game);
  // The first player the night drops gets the name.
  bytes players = *game.read("PLAYER.DAT");
  const bytes after = *n.one_night_on.read("PLAYER.DAT");
  std::size_t at = 0;
  for (; at < players.size(); at += 834) {
    const std::string name(players.c_str() + at + player_fields::pc_name.offset);
    if (after.find(name + std::string(1, '\0')) == std::string::npos) break;
  }
  ASSERT_LT(at, players.size());
  const std::string evil = "Evil\"; complete: \\\nforged";
  std::fill_n(players.begin() + long(at + player_fields::pc_name.offset),
              player_fields::pc_name.width, '\0');
  std::copy(evil.begin(), evil.end(), players.begin() + long(at + player_fields::pc_name.offset));
  game.write("PLAYER.DAT", players);

  const tool_result r = run_vkdata(game, {"night", "--to", backups.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = log_lines_of(backups.file("night.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("Evil\"; complete: \\^Jforged")"), std::string::npos) << lines[0];
}

#ifndef _WIN32
int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted_word(const std::string& word) {
  std::string q = "'";
  for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool have_strace() {
  return emulator_prefix().empty() && shell("strace -V >/dev/null 2>&1") == 0;
}

// Where a night starts: a game directory and its backups.
using night_start =
    std::function<void(const scratch_directory& game, const scratch_directory& backups)>;

void from_the_sample(const scratch_directory& game, const scratch_directory&) {
  nights::copy_into(sample_nights().start, game);
}

// The sample one night on, with that night's backup and its log a day back, so that the next
// night runs; and the game a night further. That next night's backup keeps the data files as
// their changes against the first one's copies, and a rollback puts them together.
struct later_night {
  scratch_directory game, backups, two_nights_on;
  later_night() {
    nights::copy_into(sample_nights().start, game);
    EXPECT_EQ(run_vkdata(game, {"night", "--to", backups.path()}).status, 0);
    std::vector<std::string> lines = log_lines_of(backups.file("night.log"));
    std::ofstream log(backups.file("night.log"), std::ios::binary | std::ios::trunc);
    for (std::string& line : lines) log << line.replace(0, 10, "2000-01-01") << '\n';
    log.close();
    const scratch_directory more;
    start(two_nights_on, more);
    EXPECT_EQ(run_vkdata(two_nights_on, {"night", "--to", more.path()}).status, 0);
    EXPECT_NE(two_nights_on.snapshot(), game.snapshot());
    std::size_t changes = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(more.path()))
      if (entry.path().extension() == ".changes") ++changes;
    EXPECT_EQ(changes, 5u);  // the player file and the four event files
  }
  void start(const scratch_directory& to_game, const scratch_directory& to_backups) const {
    nights::copy_into(game, to_game);
    stdfs::copy(backups.path(), to_backups.path(),
                stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing);
  }
};

const later_night& the_later_night() {
  static const later_night made;
  return made;
}

// The system calls of a night that change files, each as often as a night makes it.
std::map<std::string, int> changing_calls(const night_start& start) {
  const scratch_directory game, backups, trace;
  start(game, backups);
  const std::string calls =
      "openat,write,pwrite64,rename,renameat,renameat2,unlink,unlinkat,"
      "fsync,fdatasync,mkdir,mkdirat,fchmod,fchown,lchown";
  run_child({"strace", "-f", "-qq", "-o", trace.file("t"), "-e", "trace=" + calls, VKDATA_PATH,
             "night", game.path(), "--to", backups.path()});
  std::map<std::string, int> counts;
  std::ifstream in(trace.file("t"));
  const std::regex call(R"(^\d+\s+([a-z0-9_]+)\()");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    // Only the opens that may create or write.
    if (m[1] == "openat" && line.find("O_WRONLY") == std::string::npos &&
        line.find("O_RDWR") == std::string::npos && line.find("O_CREAT") == std::string::npos)
      continue;
    ++counts[m[1]];
  }
  return counts;
}

// Runs `job` for every item on a few threads.
template <typename Item, typename Job>
void in_parallel(const std::vector<Item>& items, Job job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  const unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < n; ++t)
    threads.emplace_back([&] {
      for (std::size_t i; (i = next++) < items.size();) job(items[i]);
    });
  for (std::thread& t : threads) t.join();
}

// Killed at every call of a night that changes a file, the night from `start` is undone by the
// next night, which leaves the game as `expected` (one night on).
void killed_at_every_call(const night_start& start,
                          const std::vector<std::pair<std::string, bytes>>& expected) {
  std::vector<std::pair<std::string, int>> cases;
  for (const auto& [call, count] : changing_calls(start))
    for (int at = 1; at <= count; ++at) cases.emplace_back(call, at);
  ASSERT_GT(cases.size(), 50u);
  std::mutex m;
  std::vector<std::string> wrong;
  in_parallel(cases, [&](const std::pair<std::string, int>& c) {
    const scratch_directory game, backups;
    start(game, backups);
    run_child({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
               "inject=" + c.first + ":signal=KILL:when=" + std::to_string(c.second), VKDATA_PATH,
               "night", game.path(), "--to", backups.path()});
    const tool_result next = run_vkdata(game, {"night", "--to", backups.path()});
    const bool journal_left = stdfs::exists(backups.file("night.journal"));
    if (next.status != 0 || game.snapshot() != expected || journal_left) {
      const std::lock_guard<std::mutex> hold(m);
      wrong.push_back(c.first + " #" + std::to_string(c.second) + ": status " +
                      std::to_string(next.status) + " " + next.out + next.err);
    }
  });
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << cases.size() << ", first "
                             << wrong.front();
}

TEST(NightKilled, AtEveryCallThatChangesAFileTheNextNightLeavesTheGameOneNightOn) {
  if (!have_strace()) GTEST_SKIP() << "needs strace on the build machine's own system";
  killed_at_every_call(from_the_sample, sample_nights().one_night_on.snapshot());
}

TEST(NightKilled, AtEveryCallOfANightWhoseBackupKeepsChangesTheNextPutsItTogether) {
  if (!have_strace()) GTEST_SKIP() << "needs strace on the build machine's own system";
  const later_night& later = the_later_night();
  killed_at_every_call([&](const scratch_directory& game,
                           const scratch_directory& backups) { later.start(game, backups); },
                       later.two_nights_on.snapshot());
}

TEST(NightKilled, ASignalRollsBackAtOnceInOneLineWithStatus1) {
  if (!have_strace()) GTEST_SKIP() << "needs strace on the build machine's own system";
  const nights& n = sample_nights();
  struct stop {
    const char* signal;
    const char* call;
    int at;
  };
  const std::vector<stop> stops{{"TERM", "renameat", 2}, {"INT", "renameat", 5},
                                {"HUP", "renameat", 9},  {"TERM", "fsync", 20},
                                {"INT", "fsync", 30},    {"HUP", "pwrite64", 20}};
  in_parallel(stops, [&](const stop& s) {
    SCOPED_TRACE(std::string(s.signal) + " at " + s.call + " #" + std::to_string(s.at));
    const scratch_directory game, backups;
    nights::copy_into(n.start, game);
    const child_result stopped = run_child(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=" + std::string(s.call) + ":signal=" + s.signal + ":when=" + std::to_string(s.at),
         VKDATA_PATH, "night", game.path(), "--to", backups.path()});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, std::string("vkdata: the night was stopped by SIG") + s.signal + "\n");
    EXPECT_EQ(game.snapshot(), n.start.snapshot());
    EXPECT_FALSE(stdfs::exists(backups.file("night.journal")));
    const std::vector<std::string> lines = log_lines_of(backups.file("night.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string(" interrupted: stopped by SIG") + s.signal +
                            "; rolled back from \""),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(run_vkdata(game, {"night", "--to", backups.path()}).status, 0);
    EXPECT_EQ(game.snapshot(), n.one_night_on.snapshot());
  });
}

// Two games with one place for their backups: the journal of one is never acted on for the
// other.
TEST(NightKilled, AnotherGamesUnfinishedNightIsLeftToThatGame) {
  if (!have_strace()) GTEST_SKIP() << "needs strace on the build machine's own system";
  const nights& n = sample_nights();
  const scratch_directory killed, other, backups;
  nights::copy_into(n.start, killed);
  nights::copy_into(n.start, other);
  run_child({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat:signal=KILL:when=4",
             VKDATA_PATH, "night", killed.path(), "--to", backups.path()});
  ASSERT_TRUE(stdfs::exists(backups.file("night.journal")));
  const auto killed_files = killed.snapshot();
  const tool_result refused = run_vkdata(other, {"night", "--to", backups.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("is the journal of a night of another game"), std::string::npos)
      << refused.err;
  EXPECT_EQ(other.snapshot(), n.start.snapshot());
  EXPECT_EQ(killed.snapshot(), killed_files);
  EXPECT_EQ(run_vkdata(killed, {"night", "--to", backups.path()}).status, 0);
  EXPECT_EQ(killed.snapshot(), n.one_night_on.snapshot());
}

// The game appends messages all through several nights: each is there afterwards, once.
TEST(NightKilled, EveryRecordTheGameAppendsDuringNightsIsKeptOnce) {
  const nights& n = sample_nights();
  const scratch_directory game, backups;
  nights::copy_into(n.start, game);
  std::atomic<bool> done{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    while (!done) {
      bytes record(mess_rec, '\0');
      const std::string marker = "w" + std::to_string(written.load());
      std::copy(marker.begin(), marker.end(), record.begin());
      {
        // The game's way: open, append one whole record, close.
        std::ofstream out(game.file("VKMSG.DAT"), std::ios::binary | std::ios::app);
        out.write(record.data(), std::streamsize(record.size()));
      }
      ++written;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int complete = 0;
  for (int night = 0; night < 6; ++night) {
    const tool_result r = run_vkdata(game, {"night", "--to", backups.path(), "--again"});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out << r.err;
    complete += r.status == 0;
  }
  done = true;
  writer.join();
  const bytes messages = game.read("VKMSG.DAT").value_or("");
  std::map<std::string, int> seen;
  for (std::size_t at = 0; at + mess_rec <= messages.size(); at += mess_rec)
    if (messages[at] == 'w') ++seen[std::string(messages.c_str() + at)];
  int missing = 0, twice = 0;
  for (int i = 0; i < written; ++i) {
    const int count = seen["w" + std::to_string(i)];
    missing += count == 0;
    twice += count > 1;
  }
  EXPECT_EQ(missing, 0) << "of " << written << " records, " << complete << " nights complete";
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(messages.size() % mess_rec, 0u);
}

TEST(NightLinks, ALinkPlantedAsTheLogOrTheJournalIsRefusedAndItsTargetUnchanged) {
  const nights& n = sample_nights();
  for (const char* planted : {"night.log", "night.journal"}) {
    SCOPED_TRACE(planted);
    const scratch_directory game, backups, elsewhere;
    nights::copy_into(n.start, game);
    elsewhere.write("passwd", "root:x:0:0\n");
    ASSERT_EQ(::symlink(elsewhere.file("passwd").c_str(), backups.file(planted).c_str()), 0);
    const tool_result r = run_vkdata(game, {"night", "--to", backups.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(backups.file(planted) + " is a link"), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(elsewhere.read("passwd"), "root:x:0:0\n");
    EXPECT_EQ(game.snapshot(), n.start.snapshot());
  }
}

// As root: the journal, the log and the backups belong to the game's owner, whose own night
// then runs.
TEST(NightOwner, ARootNightLeavesTheOwnersNightsWorking) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  if (!emulator_prefix().empty()) GTEST_SKIP() << "runs the owner's night on this machine only";
  const nights& n = sample_nights();
  const scratch_directory place;
  const std::string game = place.file("G"), backups = place.file("G.backups");
  const uid_t owner = 65534;
  stdfs::create_directory(game);
  for (const auto& entry : stdfs::directory_iterator(n.start.path()))
    stdfs::copy_file(entry.path(), stdfs::path(game) / entry.path().filename());
  ASSERT_EQ(shell("chown -R 65534:65534 " + quoted_word(place.path())), 0);
  const child_result root_night = run_child({VKDATA_PATH, "night", game});
  ASSERT_EQ(root_night.status, 0) << root_night.err;
  for (const auto& entry : stdfs::recursive_directory_iterator(backups)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner) << entry.path();
  }
  const child_result owner_night =
      run_child({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VKDATA_PATH,
                 "night", game, "--again"});
  EXPECT_EQ(owner_night.status, 0) << owner_night.err;
  EXPECT_EQ(log_lines_of(backups + "/night.log").size(), 2u);
}

// A small file system filled to several levels: each night is refused, fails and is rolled
// back, or completes; once there is room, the game is one night on.
TEST(NightFull, AFullDiskNeverLeavesAHalfNight) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  if (!emulator_prefix().empty()) GTEST_SKIP() << "runs vkdata on this machine only";
  const nights& n = sample_nights();
  const scratch_directory place;
  const std::string mount = place.file("disk");
  stdfs::create_directory(mount);
  if (shell("mount -t tmpfs -o size=4m tmpfs " + quoted_word(mount) + " 2>/dev/null") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  std::uint64_t game_size = 0;
  for (const auto& [name, content] : n.start.snapshot()) game_size += content.size();
  for (const std::uint64_t free_left :
       {std::uint64_t(0), game_size / 2, game_size, 2 * game_size, 1024 * 1024 + game_size,
        2 * 1024 * 1024 + 2 * game_size, std::uint64_t(3 * 1024 * 1024)}) {
    SCOPED_TRACE("free " + std::to_string(free_left));
    shell("rm -rf " + quoted_word(mount) + "/*");
    const std::string game = mount + "/G";
    stdfs::create_directory(game);
    for (const auto& entry : stdfs::directory_iterator(n.start.path()))
      stdfs::copy_file(entry.path(), stdfs::path(game) / entry.path().filename());
    const stdfs::space_info room = stdfs::space(mount);
    const std::uint64_t fill = room.available > free_left ? room.available - free_left : 0;
    shell("head -c " + std::to_string(fill) + " /dev/zero > " + quoted_word(mount + "/filler") +
          " 2>/dev/null");
    const int first = run_child({VKDATA_PATH, "night", game}).status;
    EXPECT_TRUE(first == 0 || first == 1 || first == 2) << first;
    std::remove((mount + "/filler").c_str());
    run_child({VKDATA_PATH, "night", game});
    std::vector<std::pair<std::string, bytes>> now;
    for (const auto& entry : stdfs::directory_iterator(game)) {
      std::ifstream in(entry.path(), std::ios::binary);
      now.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, n.one_night_on.snapshot()) << "first night's status " << first;
  }
  shell("umount " + quoted_word(mount));
}
#endif

}  // namespace
}  // namespace vk::test
