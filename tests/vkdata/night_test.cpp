#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "lib/cp437.hpp"
#include "records.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

namespace stdfs = std::filesystem;

// What vkdata puts between a directory and a name in it: '\\' on Windows.
const std::string separator(1, char(stdfs::path::preferred_separator));

// Every file's permission bits.
std::map<std::string, unsigned> modes_of(const scratch_directory& dir) {
  std::map<std::string, unsigned> modes;
  for (const auto& entry : stdfs::directory_iterator(dir.path())) {
#ifdef _WIN32
    // 0444 or 0666, the read-only attribute; Windows has no links to follow.
    modes[entry.path().filename().string()] = unsigned(entry.symlink_status().permissions());
#else
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    modes[entry.path().filename().string()] = st.st_mode & 07777;
#endif
  }
  return modes;
}

void make_sample(const scratch_directory& dir, const char* seed = "3") {
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.path(), "--players", "30", "--seed", seed}).status, 0);
}

// The files of `from`, their bytes and permission bits, in `to`.
void copy_game(const scratch_directory& from, const scratch_directory& to) {
  for (const auto& entry : stdfs::directory_iterator(from.path()))
    stdfs::copy_file(entry.path(), stdfs::path(to.path()) / entry.path().filename(),
                     stdfs::copy_options::overwrite_existing);
}

std::vector<std::string> pc_names(const bytes& player_file) {
  std::vector<std::string> names;
  for (const player& pc : records_of<player>(player_file))
    names.emplace_back(pc.text(player_fields::pc_name));
  return names;
}

// A game with a file of every kind a backup holds, and files of other programs beside them.
struct full_game {
  scratch_directory dir;
  full_game() {
    make_sample(dir);
    dir.write("vkbull.ans", "\x1b[0mlower-case bulletin\r\n");
    dir.write("NEW.DAT", std::string(834, 'n'));  // a failed run's scratch file
    dir.write("VKWIN.DAT.vkdata-new", "an edit cut short");
    dir.write("DOOR.EXE", "MZ the game itself");
    dir.write_protect("VKGAME.DAT");
  }
};

TEST(Backup, CopiesEveryGameFileByteForByteWithItsModeIntoANewDirectory) {
  const full_game game;
  const scratch_directory backups;
  const tool_result made = run_vkdata(game.dir, {"backup", "--to", backups.path()});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(lines_of(made.out).size(), 1u);
  const std::string backup = lines_of(made.out)[0];
  EXPECT_EQ(stdfs::path(backup).parent_path(), stdfs::path(backups.path()));
  EXPECT_TRUE(std::regex_match(stdfs::path(backup).filename().string(),
                               std::regex(R"(\d{4}-\d\d-\d\d_\d{6})")));

  std::vector<std::string> expected;
  for (const auto& [name, content] : game.dir.snapshot()) {
    if (name == "DOOR.EXE") continue;  // no file of the game
    expected.push_back(name);
    const stdfs::path copy = stdfs::path(backup) / name;
#ifdef _WIN32
    // Windows tells no inode: a file of one name alone is no link to the original.
    EXPECT_EQ(stdfs::hard_link_count(copy), 1u) << name << ": a real copy, not a link";
    EXPECT_EQ(stdfs::status(copy).permissions(), stdfs::status(game.dir.file(name)).permissions())
        << name;
#else
    struct stat original {
    }, copied{};
    ASSERT_EQ(::stat(game.dir.file(name).c_str(), &original), 0);
    ASSERT_EQ(::stat(copy.c_str(), &copied), 0) << name;
    EXPECT_NE(original.st_ino, copied.st_ino) << name << ": a real copy, not a link";
    EXPECT_EQ(copied.st_nlink, 1u) << name;
    EXPECT_EQ(copied.st_mode & 07777, original.st_mode & 07777) << name;
#endif
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content) << name;
  }
  expected.push_back("vkdata-backup");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(backup), expected);
}

TEST(Backup, RestorePutsEveryGameFileBackAndRemovesTheOnesMadeSince) {
  const full_game game;
  const auto before = game.dir.snapshot();
  const auto modes = modes_of(game.dir);
  const scratch_directory backups;
  const std::string backup =
      lines_of(run_vkdata(game.dir, {"backup", "--to", backups.path()}).out).at(0);

  // What a night, an edit and a crash may leave.
  game.dir.write("PLAYER.DAT", game.dir.read("PLAYER.DAT")->substr(834));
  ASSERT_EQ(::chmod(game.dir.file("VKCHAL.DAT").c_str(), 0600), 0);
  stdfs::remove(game.dir.file("VKMSG.DAT"));
  stdfs::remove(game.dir.file("NEW.DAT"));
  game.dir.write("TEMP.DAT", "half a copy");
  game.dir.write("vkbull.msg", "new bulletin");
  game.dir.write("player.dat.vkdata-new", "x");
  game.dir.write("DOOR.EXE", "MZ a newer version of the game");
  game.dir.write("NOTES.TXT", "the sysop's");

  auto expected = before;
  for (auto& [name, content] : expected)
    if (name == "DOOR.EXE") content = "MZ a newer version of the game";
  expected.emplace_back("NOTES.TXT", "the sysop's");
  std::sort(expected.begin(), expected.end());
  for (int time = 1; time <= 2; ++time) {
    const tool_result restored = run_vkdata(game.dir, {"restore", backup});
    ASSERT_EQ(restored.status, 0) << "restore " << time << ": " << restored.err;
    EXPECT_EQ(restored.err, "");
    EXPECT_EQ(game.dir.snapshot(), expected) << "restore " << time;
    auto now = modes_of(game.dir);
    now.erase("NOTES.TXT");
    EXPECT_EQ(now, modes) << "restore " << time;
  }
}

TEST(Backup, RestoreChangesNothingWhereItCannotPutTheWholeBackupBack) {
  struct refusal {
    const char* name;
    std::function<void(const scratch_directory& game, const std::string& backup)> setup;
    std::string backup;  // relative to the backup; empty: the backup itself
    const char* message;
  };
  const std::vector<refusal> cases{
      {"no backup", [](const scratch_directory&, const std::string&) {}, "..",
       "is no backup made by vkdata backup"},
      {"copy cut short",
       [](const scratch_directory&, const std::string& backup) {
         stdfs::resize_file(stdfs::path(backup) / "PLAYER.DAT", 834);
       },
       "", "PLAYER.DAT is damaged: 834 bytes where the list says 25020; nothing was restored"},
      {"write-protected file to replace",
       [](const scratch_directory& game, const std::string&) {
         game.write("VKMSG.DAT", "changed");
         game.write_protect("VKMSG.DAT");
       },
       "", "VKMSG.DAT is write-protected and not as it was backed up; nothing was restored"},
      {"write-protected file to remove",
       [](const scratch_directory& game, const std::string&) {
         game.write("VKBULL.MSG", "made since");
         game.write_protect("VKBULL.MSG");
       },
       "", "VKBULL.MSG is write-protected and not in the backup; nothing was restored"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_directory game, backups;
    make_sample(game);
    const std::string backup =
        lines_of(run_vkdata(game, {"backup", "--to", backups.path()}).out).at(0);
    game.write("PLAYER.DAT", "a player file the backup does not hold");
    game.write("TEMP.DAT", "made since");
    c.setup(game, backup);
    const auto before = game.snapshot();
    const tool_result restored =
        run_vkdata(game, {"restore", (stdfs::path(backup) / c.backup).lexically_normal().string()});
    EXPECT_EQ(restored.status, 2);
    EXPECT_NE(restored.err.find(c.message), std::string::npos) << restored.err;
    EXPECT_EQ(restored.out, "");
    EXPECT_EQ(game.snapshot(), before);
  }
}

TEST(Backup, KeepsTheNewestBackupsAndRemovesOlderOnesButNothingElse) {
  const scratch_directory game, backups;
  make_sample(game);
  stdfs::create_directory(backups.file("2001-01-01_000000.partial"));
  stdfs::create_directory(backups.file("the sysop's own"));
  std::vector<std::string> made;
  for (int run = 0; run < 9; ++run) {
    std::vector<std::string> arguments{"backup", "--to", backups.path()};
    if (run == 8) arguments.insert(arguments.end(), {"--keep", "2"});
    const tool_result r = run_vkdata(game, arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    made.push_back(stdfs::path(lines_of(r.out).at(0)).filename().string());
    std::vector<std::string> expected(made.end() - std::min<long>(long(made.size()), 7),
                                      made.end());
    if (run == 8) expected.erase(expected.begin(), expected.end() - 2);
    expected.insert(expected.begin(), "2001-01-01_000000.partial");  // not this game's
    expected.insert(expected.end(), {"the sysop's own", "vkdata-game"});
    EXPECT_EQ(entries_of(backups.path()), expected) << "backup " << run + 1;
  }
  EXPECT_EQ(run_vkdata(game, {"backup", "--to", backups.path(), "--keep", "0"}).status, 2);
}

TEST(Backup, GoesBesideTheGameDirectoryUnlessTold) {
  const scratch_directory game;
  make_sample(game);
  const std::string beside = game.path() + ".backups";
  const tool_result r = run_vkdata(game, {"backup"});
  const tool_result night = run_vkdata(game, {"night"});
  const std::vector<std::string> backups = entries_of(beside);
  stdfs::remove_all(beside);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stdfs::path(lines_of(r.out).at(0)).parent_path(), stdfs::path(beside));
  EXPECT_EQ(night.status, 0) << night.err;
  ASSERT_EQ(backups.size(), 4u);  // two backups, the log of the nights and the game's identity
  EXPECT_EQ(backups[2], "night.log");
}

// The nights of one game and where they go.
struct night_place {
  scratch_directory backups;
  std::string log() const { return backups.file("night.log"); }
  // The log's lines, each without its line end (CR LF on Windows).
  std::vector<std::string> log_lines() const {
    std::ifstream in(log(), std::ios::binary);
    std::vector<std::string> lines = lines_of(std::string(std::istreambuf_iterator<char>(in), {}));
    for (std::string& line : lines)
      if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
  }
  tool_result night(const scratch_directory& game) const {
    return run_vkdata(game, {"night", "--to", backups.path()});
  }
};

// `text` as a line of the log quotes it: every backslash doubled (Windows paths hold them).
std::string as_logged(const std::string& text) {
  std::string logged;
  for (const char c : text) logged += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return logged;
}

const std::regex log_date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d .*)");

TEST(Night, LeavesExactlyWhatVkmaintThenVkbullLeaveAndLogsTheNight) {
  for (const bool lower_case : {false, true}) {
    SCOPED_TRACE(lower_case ? "lower-case game" : "upper-case game");
    const scratch_directory game, programs;
    make_sample(game);
    if (lower_case)
      for (const auto& [name, content] : game.snapshot()) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        stdfs::rename(game.file(name), game.file(lower));
      }
    const bytes players_before = *game.read(lower_case ? "player.dat" : "PLAYER.DAT");
    const auto before = game.snapshot();
    copy_game(game, programs);
    ASSERT_EQ(run_vkmaint(programs).status, 0);
    ASSERT_EQ(run_vkbull(programs).status, 0);

    const night_place place;
    const tool_result r = place.night(game);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(game.snapshot(), programs.snapshot());
    EXPECT_EQ(modes_of(game), modes_of(programs));

    // The names the night dropped, and the records each event file keeps.
    const auto file = [&](const char* name) {
      std::string n = name;
      if (lower_case) std::transform(n.begin(), n.end(), n.begin(), ::tolower);
      return programs.read(n).value_or("");
    };
    std::vector<std::string> dropped = pc_names(players_before),
                             after = pc_names(file("PLAYER.DAT"));
    std::sort(dropped.begin(), dropped.end());
    for (const std::string& name : after)
      dropped.erase(std::find(dropped.begin(), dropped.end(), name));
    ASSERT_FALSE(dropped.empty());
    std::string names;
    for (const std::string& name : dropped)
      names += (names.empty() ? "\"" : ", \"") + data::cp437_to_printable(name) + "\"";
    const std::vector<std::string> lines = place.log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], log_date)) << lines[0];
    std::string expected = " complete: players " + std::to_string(players_before.size() / 834) +
                           " -> " + std::to_string(after.size()) + "; dropped " +
                           std::to_string(dropped.size()) + ": " + names + "; kept VKCHAL.DAT " +
                           std::to_string(file("VKCHAL.DAT").size() / 96) + ", VKWIN.DAT " +
                           std::to_string(file("VKWIN.DAT").size() / 130) + ", VKBET.DAT " +
                           std::to_string(file("VKBET.DAT").size() / 134) + ", VKMSG.DAT " +
                           std::to_string(file("VKMSG.DAT").size() / 168) + "; backup \"" +
                           as_logged(place.backups.path() + separator);
    EXPECT_EQ(lines[0].substr(19, expected.size()), expected);

    // The next night is logged on the next line; the backup the first night named holds the
    // game as it was before it.
    EXPECT_EQ(place.night(game).status, 0);
    EXPECT_EQ(place.log_lines().size(), 2u);
    std::string backup;
    for (std::size_t at = lines[0].rfind("; backup ") + 10; at + 1 < lines[0].size(); ++at)
      backup += lines[0][at] == '\\' ? lines[0][++at] : lines[0][at];
    EXPECT_EQ(run_vkdata(game, {"restore", backup}).status, 0);
    EXPECT_EQ(game.snapshot(), before);
  }
}

TEST(Night, AFailureLeavesEveryFileAsBeforeTheNightAndTellsTheProgramsLineAndReason) {
  struct failure {
    const char* name;
    const char* protect;  // the file that cannot be replaced
    bool vkmaint_fails;   // else VKBULL fails after a complete VKMAINT
  };
  for (const failure& c : {failure{"VKMAINT half-way", "VKBET.DAT", true},
                           failure{"VKBULL after VKMAINT", "VKBULL.MSG", false}}) {
    SCOPED_TRACE(c.name);
    const scratch_directory game, programs;
    make_sample(game);
    game.write(c.protect, game.read(c.protect).value_or("the last bulletin\r\n"));
    game.write_protect(c.protect);
    const auto before = game.snapshot();
    const auto modes = modes_of(game);

    // What the built programs do with it: the night fails after files have changed.
    copy_game(game, programs);
    program_result failed = run_vkmaint(programs);
    if (!c.vkmaint_fails) {
      ASSERT_EQ(failed.status, 0);
      failed = run_vkbull(programs);
    }
    ASSERT_EQ(failed.status, 1);
    ASSERT_NE(programs.read("PLAYER.DAT"), game.read("PLAYER.DAT"));

    const night_place place;
    const tool_result r = place.night(game);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, lines_of(failed.output).back() + "\n");
    // The program's reason, then where the game is now.
    EXPECT_EQ(r.err.substr(0, failed.error.size()), failed.error);
    EXPECT_EQ(r.err.substr(failed.error.size())
                  .rfind("vkdata: the game is back as it was before the night, from " +
                             place.backups.path() + separator,
                         0),
              0u)
        << r.err;
    EXPECT_EQ(game.snapshot(), before);
    EXPECT_EQ(modes_of(game), modes);
    const std::vector<std::string> lines = place.log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], log_date)) << lines[0];
    EXPECT_NE(
        lines[0].find(" failed: \"" + lines_of(failed.error).at(0) + "\"; rolled back from \"" +
                      as_logged(place.backups.path() + separator)),
        std::string::npos)
        << lines[0];

    // Once the cause is gone, the next night counts the day once.
    ASSERT_EQ(::chmod(game.file(c.protect).c_str(), 0644), 0);
    const scratch_directory once;
    copy_game(game, once);
    ASSERT_EQ(run_vkmaint(once).status, 0);
    ASSERT_EQ(run_vkbull(once).status, 0);
    EXPECT_EQ(place.night(game).status, 0);
    EXPECT_EQ(game.snapshot(), once.snapshot());
  }
}

TEST(Night, RunsNothingWithoutAWholeBackup) {
  struct no_backup {
    const char* name;
    std::function<void(const scratch_directory& game, const scratch_directory& backups)> setup;
    std::string to;  // in the backups' directory
    const char* message;
  };
  const std::vector<no_backup> cases{
      {"backups cannot be made there",
       [](const scratch_directory&, const scratch_directory& backups) {
         backups.write("a file", "");
       },
       "a file", "cannot create "},
#ifndef _WIN32  // FIFOs are POSIX's
      {"a game file that cannot be copied",
       [](const scratch_directory& game, const scratch_directory&) {
         ASSERT_EQ(::mkfifo(game.file("VKBULL.TMP").c_str(), 0644), 0);
       },
       "", "cannot back up VKBULL.TMP: not a regular file"},
#endif
  };
  for (const no_backup& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_directory game, backups;
    make_sample(game);
    c.setup(game, backups);
    const auto before = game.snapshot();
    const auto backups_before = entries_of(backups.path());
    const tool_result r =
        run_vkdata(game, {"night", "--to", (stdfs::path(backups.path()) / c.to).string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("vkdata: ") + c.message, 0), 0u) << r.err;
    EXPECT_EQ(game.snapshot(), before);
    // No backup cut short is left behind; the log tells of the night where it can be.
    auto backups_after = entries_of(backups.path());
    if (c.to.empty()) {
      std::ifstream log(backups.file("night.log"), std::ios::binary);
      const std::vector<std::string> lines =
          lines_of(std::string(std::istreambuf_iterator<char>(log), {}));
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(std::regex_match(lines[0], log_date)) << lines[0];
      EXPECT_EQ(lines[0].substr(19), std::string(" failed: no backup: \"") + c.message + "\"");
      std::erase(backups_after, "night.log");
      std::erase(backups_after, "vkdata-game");  // the game's identity, made once
    }
    EXPECT_EQ(backups_after, backups_before);
  }
}

}  // namespace
}  // namespace vk::test
