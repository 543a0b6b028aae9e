#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lib/cp437.hpp"
#include "records.hpp"
#include "run_vkdata.hpp"
#include "support/case_name.hpp"
#include "support/child_process.hpp"

namespace vk::test {
namespace {

// What a preview tells, picked out of its lines.
struct preview {
  std::vector<std::string> dropped, withdrawn;
  std::map<std::string, std::size_t> survive;  // per event file
  std::vector<std::string> printed;            // VKMAINT's lines
  int status = -1;
  std::string reason;
  std::vector<std::string> ranking;  // the rows of VKBULL.MSG shown
  std::vector<std::string> to_do;    // what the sysop is to set right
};

std::string after_prefix(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : std::string();
}

preview parse(const std::string& out) {
  preview p;
  std::vector<std::string>* quoted = nullptr;
  for (const std::string& line : lines_of(out)) {
    if (line.rfind("| ", 0) == 0 && quoted) {
      quoted->push_back(line.substr(2));
      continue;
    }
    quoted = nullptr;
    if (line.rfind("dropped: ", 0) == 0) p.dropped.push_back(after_prefix(line, "dropped: "));
    if (line.rfind("withdrawn: ", 0) == 0) p.withdrawn.push_back(after_prefix(line, "withdrawn: "));
    if (line == "VKMAINT prints:") quoted = &p.printed;
    if (line.rfind("ranking afterwards", 0) == 0) quoted = &p.ranking;
    if (line.rfind("VKMAINT exits with status ", 0) == 0)
      p.status = std::stoi(after_prefix(line, "VKMAINT exits with status "));
    if (line.rfind("reason: ", 0) == 0) p.reason = after_prefix(line, "reason: ");
    if (line.rfind("to do: ", 0) == 0) p.to_do.push_back(after_prefix(line, "to do: "));
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line.ends_with(" survive")) {
      const std::size_t comma = line.rfind(", ");
      p.survive[line.substr(0, colon)] = std::stoul(line.substr(comma + 2));
    }
  }
  return p;
}

// Every file of the directory with its bytes, inode, mode and last change: a rename, a
// rewrite with the same bytes or a change of mode shows too.
std::vector<std::string> everything_of(const scratch_directory& dir) {
  std::vector<std::string> state;
  for (const auto& [name, content] : dir.snapshot()) {
    std::string entry = name;
#ifdef _WIN32
    // Windows tells no inode and no change time: the mode and the time of the last write.
    const std::filesystem::path path = dir.file(name);
    for (const auto n :
         {std::int64_t(std::filesystem::status(path).permissions()),
          std::int64_t(std::filesystem::last_write_time(path).time_since_epoch().count())})
      entry += " " + std::to_string(n);
#else
    struct stat st {};
    if (::lstat(dir.file(name).c_str(), &st) != 0) throw std::runtime_error("lstat " + name);
    for (const auto n : {std::int64_t(st.st_ino), std::int64_t(st.st_mode),
                         std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec),
                         std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)})
      entry += " " + std::to_string(n);
#endif
    entry += " ";
    entry += content;
    state.push_back(std::move(entry));
  }
  return state;
}

const auto lower = in_ascii_lower;

std::string shown(std::string_view text) {
  return data::cp437_to_printable(text);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct preview_case {
  const char* name;
  int players;
  int seed;
  const char* settings = nullptr;  // VKGAME.DAT in place of the sample's
  bool lower_case = false;         // the game's files as one emulator names them
  // Done to both games before the night.
  std::function<void(const scratch_directory&)> prepare = nullptr;
  const char* reason = nullptr;  // where the run fails: the reason it gives
  const char* to_do = nullptr;   // the one thing the preview tells the sysop to do
};

std::string file_name(const preview_case& c, const std::string& name) {
  return c.lower_case ? lower(name) : name;
}

class Preview : public testing::TestWithParam<preview_case> {};

// The preview in one copy of a sample game, the real night (VKMAINT, then VKBULL) in
// another: the preview tells what the night does, and its own directory stays as it was.
TEST_P(Preview, TellsWhatTheNightDoesAndChangesNothing) {
  const preview_case& c = GetParam();
#ifdef _WIN32
  if (c.lower_case) GTEST_SKIP() << "POSIX only: names that differ in letter case alone";
  if (std::string(c.name) == "challenges_behind_a_link")
    GTEST_SKIP() << "POSIX only: symbolic links Wine cannot make";
#endif
  scratch_directory sample, previewed, actual, links;
  ASSERT_EQ(run_vkdata(sample, {"sample", sample.path(), "--players", std::to_string(c.players),
                                "--seed", std::to_string(c.seed)})
                .status,
            0);
  if (c.settings) sample.write("VKGAME.DAT", c.settings);
  for (const auto& [name, content] : sample.snapshot()) {
    previewed.write(file_name(c, name), content);
    actual.write(file_name(c, name), content);
  }
  if (c.prepare) {
    c.prepare(previewed);
    c.prepare(actual);
  }

  const std::vector<std::string> untouched = everything_of(previewed);
  const tool_result shown_run = run_vkdata(previewed, {"preview"});
  EXPECT_EQ(everything_of(previewed), untouched);
  EXPECT_EQ(shown_run.err, "");
  const preview p = parse(shown_run.out);

  const std::string players_name = file_name(c, "PLAYER.DAT");
  const std::string challenges_name = file_name(c, "VKCHAL.DAT");
  const auto players_before = records_of<player>(actual.read(players_name).value_or(""));
  const auto challenges_before = records_of<challenge>(actual.read(challenges_name).value_or(""));
  // The challenge file as the withdrawals leave it, before the aging puts a new one in its
  // place.
#ifdef _WIN32
  std::error_code linked;
  std::filesystem::create_hard_link(actual.file(challenges_name), links.file("withdrawn"), linked);
  ASSERT_FALSE(linked) << linked.message();
#else
  ASSERT_EQ(::link(actual.file(challenges_name).c_str(), links.file("withdrawn").c_str()), 0);
#endif
  const program_result night = run_vkmaint(actual);

  EXPECT_EQ(p.printed, lines_of(night.output));
  EXPECT_EQ(p.status, night.status);
  EXPECT_EQ(shown_run.status, night.status == 0 ? 0 : 1);
  EXPECT_EQ(p.to_do, c.to_do ? std::vector<std::string>{c.to_do} : std::vector<std::string>{});
  if (c.reason) {
    EXPECT_NE(night.status, 0);
    EXPECT_EQ(p.reason + "\n", night.error);
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
  } else {
    EXPECT_EQ(night.status, 0) << night.output;
  }

  // Dropped: the names gone from the player file.
  std::multiset<std::string> gone;
  for (const player& pc : players_before) gone.insert(shown(pc.text(player_fields::pc_name)));
  for (const player& pc : records_of<player>(actual.read(players_name).value_or("")))
    gone.erase(gone.find(shown(pc.text(player_fields::pc_name))));
  EXPECT_EQ(sorted(p.dropped), std::vector<std::string>(gone.begin(), gone.end()));

  // Withdrawn: the live challenges the run marked so in place.
  std::vector<std::string> withdrawn;
  const auto marked = records_of<challenge>(links.read("withdrawn").value_or(""));
  for (std::size_t i = 0; i < challenges_before.size() && i < marked.size(); ++i)
    if (challenges_before[i].get(challenge_fields::age) >= 0 &&
        marked[i].get(challenge_fields::age) == -1)
      withdrawn.push_back(shown(challenges_before[i].text(challenge_fields::er)) + " vs " +
                          shown(challenges_before[i].text(challenge_fields::ee)));
  EXPECT_EQ(sorted(p.withdrawn), sorted(withdrawn));

  const std::pair<const char*, std::size_t> events[] = {{"VKCHAL.DAT", chal_rec},
                                                        {"VKWIN.DAT", win_rec},
                                                        {"VKBET.DAT", bet_rec},
                                                        {"VKMSG.DAT", mess_rec}};
  for (const auto& [name, size] : events) {
    const std::string on_disk = file_name(c, name);
    ASSERT_TRUE(p.survive.count(on_disk)) << on_disk << "\n" << shown_run.out;
    EXPECT_EQ(p.survive.at(on_disk), actual.read(on_disk).value_or("").size() / size) << on_disk;
  }

  if (night.status != 0) {
    EXPECT_TRUE(p.ranking.empty());
    return;
  }
  // The ranking's top rows, as the bulletin VKBULL then writes shows them.
  const program_result bulletin_run = run_vkbull(actual);
  ASSERT_EQ(bulletin_run.status, 0);
  if (!actual.exists(players_name)) {
    EXPECT_EQ(bulletin_run.output, "No players to process for bulletin.\n");
    EXPECT_NE(shown_run.out.find("\nranking afterwards: no players"), std::string::npos);
    return;
  }
  std::vector<std::string> bulletin;
  for (const std::string& line : lines_of(actual.read(file_name(c, "VKBULL.MSG")).value()))
    bulletin.push_back(shown(line.substr(0, line.find_last_not_of('\r') + 1)));
  ASSERT_GE(p.ranking.size(), 6u) << shown_run.out;
  ASSERT_LE(p.ranking.size(), bulletin.size());
  const std::size_t rows = p.ranking.size() - 1;  // the last is the closing rule
  EXPECT_EQ(std::vector<std::string>(p.ranking.begin(), p.ranking.begin() + std::ptrdiff_t(rows)),
            std::vector<std::string>(bulletin.begin(), bulletin.begin() + std::ptrdiff_t(rows)));
  EXPECT_EQ(p.ranking.back(), bulletin.back());
}

void write_protect_bets(const scratch_directory& dir) {
  dir.write_protect(dir.exists("VKBET.DAT") ? "VKBET.DAT" : "vkbet.dat");
}
void write_protect_players(const scratch_directory& dir) {
  dir.write_protect("PLAYER.DAT");
}
void empty_players(const scratch_directory& dir) {
  dir.write("PLAYER.DAT", "");
}
void stale_scratch_file(const scratch_directory& dir) {
  dir.write("NEW.DAT", "left by a run the power cut short");
}
void no_players(const scratch_directory& dir) {
  std::filesystem::remove(dir.file("PLAYER.DAT"));
}
void write_protect_old_log(const scratch_directory& dir) {
  dir.write_protect("VKYLOG.DAT");
}
void chal_as_link(const scratch_directory& dir) {
  std::filesystem::rename(dir.file("VKCHAL.DAT"), dir.file("chal.real"));
  std::filesystem::create_symlink("chal.real", dir.file("VKCHAL.DAT"));
}

const preview_case cases[] = {
    {"sample", 30, 3},
    {"small_game", 12, 7},
    {"every_player_away_too_long", 12, 7, "3\r\n30\r\n0\r\n"},
    {"max_days_that_reads_as_negative", 12, 11, "3\r\n30\r\n99999\r\n"},
    {"lower_case_game", 30, 5, nullptr, true, write_protect_bets, "vkbet.dat: write-protected"},
    {"lower_case_sound_game", 40, 9, nullptr, true},
    {"stale_scratch_file", 20, 4, nullptr, false, stale_scratch_file},
    {"write_protected_bets", 30, 3, nullptr, false, write_protect_bets,
     "VKBET.DAT: write-protected"},
    {"write_protected_players", 30, 3, nullptr, false, write_protect_players,
     "PLAYER.DAT: write-protected"},
    {"empty_players", 30, 3, nullptr, false, empty_players, nullptr,
     "no player is left after tonight: every later night fails with status 1 (\"Error: Could "
     "not open PLAYER.DAT file.\") until a new player joins the game; if max_days is wrong, set "
     "it before the night (vkdata set VKGAME.DAT max_days=N)"},
    {"challenges_behind_a_link", 30, 3, nullptr, false, chal_as_link, "VKCHAL.DAT"},
    {"no_players", 30, 3, nullptr, false, no_players, "PLAYER.DAT: No such file or directory",
     "the game has no players (no PLAYER.DAT): every night fails with status 1 (\"Error: Could "
     "not open PLAYER.DAT file.\") until a new player joins the game; if they were lost, put a "
     "backup back (vkdata restore BACKUP)"},
    {"old_log_write_protected", 30, 3, nullptr, false, write_protect_old_log, nullptr,
#ifdef _WIN32
     "VKYLOG.DAT is write-protected: the run cannot delete it, so VKLOG.DAT is not turned into "
     "yesterday's log and nothing says so; clear its read-only attribute (attrib -r VKYLOG.DAT)"},
#else
     "VKYLOG.DAT is write-protected: the run cannot delete it, so VKLOG.DAT is not turned into "
     "yesterday's log and nothing says so; make it writable (chmod u+w VKYLOG.DAT)"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Games, Preview, testing::ValuesIn(cases), case_name{});

#ifndef _WIN32
// Every file under `path` with its bytes, inode, mode and times.
std::vector<std::string> state_of(const std::string& path) {
  std::vector<std::string> state;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) throw std::runtime_error("lstat");
    std::ifstream in(entry.path(), std::ios::binary);
    state.push_back(entry.path().filename().string() + " " + std::to_string(st.st_ino) + " " +
                    std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
                    std::to_string(st.st_ctim.tv_nsec) + " " +
                    std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(state.begin(), state.end());
  return state;
}

// Runs `program` with `arguments` in `dir`, after the words of `prefix` (another user), as a
// sysop would.
tool_result run_in(const std::string& dir, const std::string& prefix, const std::string& program,
                   const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  std::istringstream prefix_words(prefix);
  for (std::string word; prefix_words >> word;) words.push_back(word);
  const std::vector<std::string> started = built_program(program, arguments);
  words.insert(words.end(), started.begin(), started.end());
  const child_result r = run_child(words, dir);
  return {r.status, r.out, r.err};
}

// A tmpfs over a directory for the length of its scope.
class mounted_disk {
 public:
  explicit mounted_disk(const std::string& where) : where_(where) {
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0)
      refused_ = std::strerror(errno);
  }
  ~mounted_disk() {
    if (refused_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
  }
  mounted_disk(const mounted_disk&) = delete;
  mounted_disk& operator=(const mounted_disk&) = delete;
  const std::string& refused() const { return refused_; }
  bool make_read_only() const {
    return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string where_;
  std::string refused_;
};

// A game directory the run can make no file in: the preview fails where the run fails, with its
// line and reason, and tells what to do; check tells it too. Without write permission (as
// another user where this runs as root), and on a read-only file system (as root).
TEST(Preview, FindsADirectoryTheRunCannotWriteIn) {
  scratch_directory sample;
  ASSERT_EQ(run_vkdata(sample, {"sample", sample.path(), "--players", "30"}).status, 0);
  const bool root = ::geteuid() == 0;
  struct variant {
    const char* name;
    const char* why;     // the system's reason
    const char* line;    // the run's line
    const char* advice;  // what to do
  };
  const variant variants[] = {
      {"no write permission", "Permission denied", "Error: could not open NEW.DAT file.",
       "let the user who runs the night write there (chmod u+w, or chown the directory to that "
       "user)"},
      {"read-only file system", "Read-only file system", "Error: Could not open PLAYER.DAT file.",
       "mount its file system read-write, or move the game to one that is"},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    const bool read_only = std::string(v.why) == "Read-only file system";
    std::string prefix;  // who runs the programs
    if (!read_only && root) {
      if (::access("/usr/bin/setpriv", X_OK) != 0) {
        std::cout << "skipped: " << v.name << ": running as nobody needs /usr/bin/setpriv\n";
        continue;
      }
      prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    if (read_only && !root) {
      std::cout << "skipped: " << v.name << ": mounting a tmpfs needs root\n";
      continue;
    }
    const scratch_directory place;
    std::optional<mounted_disk> disk;
    if (read_only) {
      disk.emplace(place.path());
      if (!disk->refused().empty()) {
        std::cout << "skipped: " << v.name << ": cannot mount a tmpfs (" << disk->refused()
                  << ")\n";
        continue;
      }
    }
    const std::string previewed = place.path() + "/previewed", actual = place.path() + "/actual";
    for (const std::string& dir : {previewed, actual}) {
      std::filesystem::create_directory(dir);
      for (const auto& [name, content] : sample.snapshot()) {
        const std::string path = std::filesystem::path(dir) / name;
        std::ofstream(path, std::ios::binary) << content;
        // The game's files are the user's who runs the night; the directory is not.
        if (!prefix.empty()) {
          ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
      }
      if (!read_only) std::filesystem::permissions(dir, std::filesystem::perms(0555));
    }
    if (read_only) {
      ASSERT_TRUE(disk->make_read_only()) << std::strerror(errno);
    }

    const std::vector<std::string> untouched = state_of(previewed);
    const tool_result shown_run = run_in(previewed, prefix, VKDATA_PATH, {"preview"});
    const tool_result check = run_in(previewed, prefix, VKDATA_PATH, {"check"});
    const tool_result night = run_in(actual, prefix, VKMAINT_PATH, {});
    EXPECT_EQ(state_of(previewed), untouched);
    const preview p = parse(shown_run.out);
    EXPECT_EQ(night.status, 1);
    EXPECT_EQ(lines_of(night.out).back(), v.line);
    EXPECT_EQ(p.printed, lines_of(night.out));
    EXPECT_EQ(p.reason + "\n", night.err);
    EXPECT_EQ(shown_run.status, 1);
    EXPECT_EQ(
        p.to_do,
        (std::vector<std::string>{std::string("the game directory cannot be written in (") + v.why +
                                  "), so the run fails at its first change there: " + v.advice}));
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(lines_of(check.out).front(),
              std::string("the game directory: cannot be written in (") + v.why +
                  "): tonight's maintenance run fails at its first change there; " + v.advice)
        << check.out;
    if (!read_only)
      for (const std::string& dir : {previewed, actual})
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
  }
}
#endif

TEST(Preview, ADirectoryThatIsNoneIsAnError) {
  scratch_directory dir;
  const tool_result r = run_vkdata(dir, {"preview", dir.file("missing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vkdata: " + dir.file("missing") + " is not a directory\n");
}

}  // namespace
}  // namespace vk::test
