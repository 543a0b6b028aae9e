// The backup store as a sysop meets it: backups that prove themselves, restores that refuse
// what they cannot prove, and pruning that removes only the game's own backups.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <tuple>

#include "backup_files.hpp"
#include "lib/checksum.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

namespace stdfs = std::filesystem;

// `text` quoted as the log quotes it: between double quotes, every backslash doubled
// (Windows paths hold them).
std::string as_logged(const std::string& text) {
  std::string logged = "\"";
  for (const char c : text) logged += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return logged + "\"";
}

void make_sample(const scratch_directory& dir, const char* seed = "5") {
  ASSERT_EQ(run_vkdata(dir, {"sample", dir.path(), "--players", "20", "--seed", seed}).status, 0);
}

std::string made_backup(const scratch_directory& game, const std::string& backups) {
  const tool_result r = run_vkdata(game, {"backup", "--to", backups});
  EXPECT_EQ(r.status, 0) << r.err;
  return lines_of(r.out).empty() ? std::string() : lines_of(r.out)[0];
}

TEST(BackupStore, TheListProvesEveryFileAndVerifyNamesTheDamagedOne) {
  const scratch_directory game, backups;
  make_sample(game);
  const std::string backup = made_backup(game, backups.path());
  const std::string list = text_of(backup + "/vkdata-backup");
  const std::regex line(R"(file [0-9a-f]{32} \d+ 0[0-7]{3} -?\d+ [A-Z.]+)");
  const std::vector<std::string> lines = lines_of(list);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "vkdata backup 2");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("game [0-9a-f]{32}"))) << lines[1];
  EXPECT_EQ(lines[2], "sequence 1");
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("list [0-9a-f]{32}"))) << lines.back();
  for (std::size_t i = 4; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
  EXPECT_EQ(lines[1], "game " + text_of(backups.file("vkdata-game")).substr(12, 32));

  tool_result verified = run_vkdata(game, {"verify", backup});
  EXPECT_EQ(verified.status, 0) << verified.out;
  const tool_result listed = run_vkdata(game, {"backups", "--to", backups.path()});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("       1  "), std::string::npos) << listed.out;

  // One byte changed, the size kept: verify names the file, status 1.
  bytes players = *game.read("PLAYER.DAT");
  players[100] = char(players[100] ^ 1);
  write_text(backup + "/PLAYER.DAT", players);
  verified = run_vkdata(game, {"verify", backup});
  EXPECT_EQ(verified.status, 1);
  EXPECT_EQ(
      verified.out,
      backup +
          (backup.back() == '/' ? "" : std::string(1, char(stdfs::path::preferred_separator))) +
          "PLAYER.DAT is damaged: its checksum is not the list's\n");
}

TEST(BackupStore, ARestoreRefusesWhatItCannotProveAndChangesNothing) {
  struct refusal {
    const char* name;
    std::function<void(const std::string& backup, const scratch_directory& game)> spoil;
    const char* message;
  };
  const std::vector<refusal> cases{
      {"one byte of a copy changed",
       [](const std::string& b, const scratch_directory&) {
         std::string p = text_of(b + "/VKMSG.DAT");
         p[3] = char(p[3] ^ 0x20);
         write_text(b + "/VKMSG.DAT", p);
       },
       "VKMSG.DAT is damaged: its checksum is not the list's; nothing was restored"},
      {"a line lost from the list",
       [](const std::string& b, const scratch_directory&) {
         std::string t = text_of(b + "/vkdata-backup");
         const std::size_t at = t.find(" VKMSG.DAT\n");
         t.erase(t.rfind('\n', at) + 1, t.find('\n', at) - t.rfind('\n', at));
         write_text(b + "/vkdata-backup", t);
       },
       "vkdata-backup is damaged: its checksum is not that of its lines"},
      {"a list of its heading alone",
       [](const std::string& b, const scratch_directory&) {
         write_text(b + "/vkdata-backup", "vkdata backup 2\n");
       },
       "vkdata-backup is damaged: it has no checksum line at its end"},
      {"a list that names no file but reads as vkdata's",
       [](const std::string& b, const scratch_directory&) {
         rewrite_list(b, [](std::string& t) { t.erase(t.find("\nfile ") + 1); });
         for (const auto& e : stdfs::directory_iterator(b))
           if (e.path().filename() != "vkdata-backup") stdfs::remove(e.path());
       },
       "holds no PLAYER.DAT: it is no game's backup; nothing was restored"},
      {"a file the list does not name",
       [](const std::string& b, const scratch_directory&) { write_text(b + "/TEMP.DAT", "x"); },
       "TEMP.DAT is not in the backup's list; nothing was restored"},
      {"a mode no game file has",
       [](const std::string& b, const scratch_directory&) {
         rewrite_list(b, [](std::string& t) {
           const std::size_t at = t.find(" PLAYER.DAT\n");
           const std::size_t mode = t.rfind(" 0", t.rfind(' ', at - 1) - 1);
           t.replace(mode + 1, 4, "0777");
         });
       },
       "PLAYER.DAT: the mode 0777 in the backup's list is no game file's"},
      {"another game's backup",
       [](const std::string& b, const scratch_directory&) {
         rewrite_list(
             b, [](std::string& t) { t.replace(t.find("game ") + 5, 32, std::string(32, 'a')); });
       },
       "is a backup of another game (game aaaaaaaa"},
      {"no backup at all",
       [](const std::string& b, const scratch_directory&) { stdfs::remove_all(b); },
       "does not exist"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const scratch_directory game, backups;
    make_sample(game);
    const std::string backup = made_backup(game, backups.path());
    game.write("PLAYER.DAT", game.read("PLAYER.DAT")->substr(0, 834));  // a night since
    game.write("NEW.DAT", "a scratch file");
    c.spoil(backup, game);
    const auto before = state_of(game.path());
    const auto backups_before = entries_of(backups.path());
    const tool_result r = run_vkdata(game, {"restore", backup, "--to", backups.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(state_of(game.path()), before);
    EXPECT_EQ(entries_of(backups.path()), backups_before);
  }

  // Another game's backup goes in when asked for.
  const scratch_directory game, other, backups, other_backups;
  make_sample(game);
  make_sample(other, "6");
  const std::string backup = made_backup(other, other_backups.path());
  made_backup(game, backups.path());
  EXPECT_EQ(run_vkdata(game, {"restore", backup, "--to", backups.path()}).status, 2);
  const tool_result r =
      run_vkdata(game, {"restore", backup, "--to", backups.path(), "--other-game"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(game.snapshot(), other.snapshot());
}

TEST(BackupStore, BackupRefusesADirectoryWithoutAGameAndOptionsOutOfRange) {
  const scratch_directory empty, backups;
  const tool_result none = run_vkdata(empty, {"backup", "--to", backups.path()});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "vkdata: the game directory holds no PLAYER.DAT: there is no game to back up; "
            "nothing was changed\n");
  EXPECT_EQ(entries_of(backups.path()), std::vector<std::string>());
  for (const char* keep : {"0", "366", "99999999999999999999", "-1", "seven"}) {
    const tool_result r = run_vkdata(empty, {"backup", "--keep", keep});
    EXPECT_EQ(r.status, 2) << keep;
    EXPECT_NE(
        r.err.find("how many backups stay is a number from 1 to 365, not " + std::string(keep)),
        std::string::npos)
        << r.err;
  }
  EXPECT_EQ(run_vkdata(empty, {"backup", "missing"}).err, "vkdata: missing does not exist\n");
  EXPECT_EQ(run_vkdata(empty, {"restore", "no-backup"}).err, "vkdata: no-backup does not exist\n");
}

TEST(BackupStore, ARestoreAfterANightPutsBackBytesAndTimesAndCanBeUndone) {
  const scratch_directory game, backups;
  make_sample(game);
  // Times of their own, as a game that ran for days has them.
  for (const auto& entry : stdfs::directory_iterator(game.path()))
    stdfs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(30));
  const auto before = state_of(game.path());
  ASSERT_EQ(run_vkdata(game, {"night", "--to", backups.path()}).status, 0);
  const auto after_night = state_of(game.path());
  ASSERT_NE(after_night, before);
  // The night's backup: the one directory among the backups.
  std::string backup;
  for (const auto& entry : stdfs::directory_iterator(backups.path()))
    if (entry.is_directory()) backup = entry.path().string();
  ASSERT_FALSE(backup.empty());

  const tool_result r = run_vkdata(game, {"restore", backup, "--to", backups.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(state_of(game.path()), before);
  const std::vector<std::string> log = lines_of(text_of(backups.file("night.log")));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(" restored from " + as_logged(backup) +
                        "; the game as it was before is the backup \""),
            std::string::npos)
      << log[1];
  // The backup of the game as the restore found it undoes the restore.
  const std::string told =
      "the game is as " + backup + " holds it; the game as it was before is the backup ";
  ASSERT_EQ(r.out.substr(0, told.size()), told) << r.out;
  const std::string undo = r.out.substr(told.size(), r.out.size() - told.size() - 1);
  EXPECT_EQ(r.out, told + undo + "\n");
  EXPECT_NE(log[1].find("is the backup " + as_logged(undo)), std::string::npos) << log[1];
  ASSERT_EQ(run_vkdata(game, {"restore", undo, "--to", backups.path()}).status, 0);
  EXPECT_EQ(state_of(game.path()), after_night);
}

TEST(BackupStore, PruningRemovesOnlyThisGamesOwnBackupsAndNeverTheNewest) {
  const scratch_directory game, other, backups;
  make_sample(game);
  make_sample(other, "7");
  const std::string shared = backups.path() + "/shared";
  // Another game's backups beside ours, in the same place.
  const scratch_directory other_backups;
  for (int i = 0; i < 2; ++i) made_backup(other, other_backups.path());
  stdfs::create_directory(shared);
  for (const auto& entry : stdfs::directory_iterator(other_backups.path()))
    if (entry.path().filename() != "vkdata-game")
      stdfs::rename(entry.path(), shared + "/" + entry.path().filename().string());
  const std::vector<std::string> other_kept = entries_of(shared);
  // What a sysop or another program keeps there, and what anyone who can write there plants:
  // names later than any backup vkdata makes today.
  stdfs::create_directories(shared + "/2020-01-01_000000/notes");
  write_text(shared + "/2020-01-01_000000/README", "the sysop's");
  stdfs::create_directory(shared + "/2099-12-31_235959");
  stdfs::create_directory(shared + "/2099-12-31_235958.partial");
  write_text(shared + "/2099-12-31_235958.partial/PLAYER.DAT", "not ours");
#ifndef _WIN32
  stdfs::create_directory_symlink(other_backups.path(), shared + "/2099-12-31_235957");
#endif
  const std::vector<std::string> foreign = entries_of(shared);

  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    const std::string b = made_backup(game, shared);
    made.push_back(stdfs::path(b).filename().string());
  }
  ASSERT_EQ(run_vkdata(game, {"backup", "--to", shared, "--keep", "2"}).status, 0);
  std::vector<std::string> expected = foreign;
  for (const auto& entry : stdfs::directory_iterator(shared))
    if (std::find(foreign.begin(), foreign.end(), entry.path().filename().string()) ==
        foreign.end())
      expected.push_back(entry.path().filename().string());
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> now = entries_of(shared);
  EXPECT_EQ(now, expected);
  // Ours: the two newest by sequence (4 and 5) and nothing else.
  for (const std::string& name : foreign)
    EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name << " was removed";
  EXPECT_EQ(std::count(now.begin(), now.end(), made[3]), 1);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::count(now.begin(), now.end(), made[i]), 0) << i;
  EXPECT_EQ(text_of(shared + "/2020-01-01_000000/README"), "the sysop's");

  const tool_result listed = run_vkdata(game, {"backups", "--to", shared});
  EXPECT_NE(listed.out.find("       4  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("       5  "), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("       3  "), std::string::npos) << listed.out;
  for (const std::string& name : foreign)
    EXPECT_NE(listed.out.find("not a backup of this game made by vkdata (left alone)  " + name),
              std::string::npos)
        << name << "\n"
        << listed.out;
}

TEST(BackupStore, AFileUnchangedSinceTheNewestBackupIsLinkedToItsCopyAndOutlivesIt) {
  const scratch_directory game, backups;
  make_sample(game);
  const std::string first = made_backup(game, backups.path());
  game.write("VKMSG.DAT", "changed since");
  const std::string second = made_backup(game, backups.path());
  EXPECT_TRUE(stdfs::equivalent(second + "/PLAYER.DAT", first + "/PLAYER.DAT"));
  EXPECT_FALSE(stdfs::equivalent(second + "/VKMSG.DAT", first + "/VKMSG.DAT"));
#ifndef _WIN32  // the C library's count of names is always 1 on Windows
  EXPECT_EQ(stdfs::hard_link_count(second + "/PLAYER.DAT"), 2u);
#endif
  EXPECT_FALSE(stdfs::equivalent(second + "/PLAYER.DAT", game.file("PLAYER.DAT")));

  // The first goes; the second is whole without it and puts the game back.
  const auto expected = game.snapshot();
  ASSERT_EQ(run_vkdata(game, {"backup", "--to", backups.path(), "--keep", "2"}).status, 0);
  EXPECT_FALSE(stdfs::exists(first));
  EXPECT_EQ(run_vkdata(game, {"verify", second}).status, 0);
  game.write("PLAYER.DAT", "a night since");
  ASSERT_EQ(run_vkdata(game, {"restore", second, "--to", backups.path()}).status, 0);
  EXPECT_EQ(game.snapshot(), expected);
}

TEST(BackupStore, CheckNamesOnceWhatLiesAmongTheBackupsThatIsNoneOfThem) {
  const scratch_directory game;
  make_sample(game);
  const std::string beside = game.path() + ".backups";
  ASSERT_EQ(run_vkdata(game, {"backup"}).status, 0);
  stdfs::create_directory(beside + "/2020-01-01_000000");
  write_text(beside + "/notes.txt", "the sysop's");
  const tool_result checked = run_vkdata(game, {"check"});
  stdfs::remove_all(beside);
  const std::string sep(1, char(stdfs::path::preferred_separator));
  for (const char* name : {"2020-01-01_000000", "notes.txt"}) {
    const std::string line = beside + sep + name +
                             ": note: not a backup of this game made by vkdata: pruning leaves "
                             "it there, and it takes room\n";
    const std::size_t at = checked.out.find(line);
    EXPECT_NE(at, std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find(line, at + 1), std::string::npos) << checked.out;
  }
  EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 4) << checked.out;
}

#ifndef _WIN32  // owners and links as POSIX has them
TEST(BackupStore, ARootBackupIsTheGameOwnersAndNothingIsWrittenThroughALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const scratch_directory game, place;
  make_sample(game);
  constexpr uid_t owner = 4242;
  constexpr gid_t group = 4343;
  ASSERT_EQ(::chown(game.path().c_str(), owner, group), 0);
  for (const auto& entry : stdfs::directory_iterator(game.path()))
    ASSERT_EQ(::chown(entry.path().c_str(), owner, group), 0);
  const std::string backups = place.path() + "/G.backups";
  ASSERT_EQ(run_vkdata(game, {"night", "--to", backups}).status, 0);
  made_backup(game, backups);
  std::vector<std::string> made{backups};
  for (const auto& entry : stdfs::recursive_directory_iterator(backups))
    made.push_back(entry.path().string());
  ASSERT_GT(made.size(), 10u);
  for (const std::string& path : made) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (path.ends_with("night.log")) continue;  // the night's own
    EXPECT_EQ(st.st_uid, owner) << path;
    EXPECT_EQ(st.st_gid, group) << path;
  }

  // A link planted as the game's identity is refused by name; its target stays as it was.
  const scratch_directory other;
  other.write("target", "someone's file");
  const std::string fresh = place.path() + "/planted";
  stdfs::create_directory(fresh);
  stdfs::create_symlink(other.file("target"), fresh + "/vkdata-game");
  const tool_result r = run_vkdata(game, {"backup", "--to", fresh});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vkdata: " + fresh +
                       "/vkdata-game is not a regular file (a link or another kind); vkdata "
                       "leaves it alone\n");
  EXPECT_EQ(other.read("target"), "someone's file");
  EXPECT_EQ(entries_of(fresh), std::vector<std::string>{"vkdata-game"});
}
#endif

#ifndef _WIN32  // links as POSIX has them
TEST(BackupStore, ABackupsDirectoryThatIsALinkTheSysopMadeIsFollowed) {
  const scratch_directory game, disk, place;
  make_sample(game);
  const std::string link = place.path() + "/G.backups";
  stdfs::create_directory_symlink(disk.path(), link);
  for (int i = 0; i < 2; ++i) made_backup(game, link);
  const tool_result listed = run_vkdata(game, {"backups", "--to", link});
  EXPECT_NE(listed.out.find("       2  "), std::string::npos) << listed.out;
  EXPECT_EQ(entries_of(disk.path()).size(), 3u);  // two backups and the identity
}
#endif

#ifdef __linux__  // a small file system of its own: Linux's tmpfs, mounted by root
TEST(BackupStore, OnAFullDiskOldBackupsGoFirstAndOneAlwaysStays) {
  const scratch_directory game, place;
  ASSERT_EQ(run_vkdata(game, {"sample", game.path(), "--players", "100"}).status, 0);
  const std::string disk = place.path() + "/disk";
  const small_disk mounted(disk);
  if (!mounted.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (root only)";
  const std::string backups = disk + "/G.backups";
  // Each backup a whole copy: every file another since the one before, too changed to be kept
  // as its changes.
  int seed = 1;
  const auto touch = [&](int hours) {
    const scratch_directory other;
    ASSERT_EQ(run_vkdata(other, {"sample", other.path(), "--players", "100", "--seed",
                                 std::to_string(++seed)})
                  .status,
              0);
    for (const auto& entry : stdfs::directory_iterator(other.path()))
      stdfs::copy_file(entry.path(), game.path() + "/" + entry.path().filename().string(),
                       stdfs::copy_options::overwrite_existing);
    for (const auto& entry : stdfs::directory_iterator(game.path()))
      stdfs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(hours));
  };
  const std::string first = made_backup(game, backups);
  touch(1);
  const std::string second = made_backup(game, backups);
  touch(1);
  std::uintmax_t backup_size = 0;
  for (const auto& entry : stdfs::directory_iterator(second))
    backup_size += (entry.file_size() + 4095) / 4096 * 4096;
  // The disk filled up to less than one more backup takes.
  const auto fill = [&](std::uintmax_t leave) {
    stdfs::remove(disk + "/filler");
    const std::uintmax_t room = stdfs::space(disk).available;
    ASSERT_GT(room, leave);
    std::ofstream(disk + "/filler", std::ios::binary)
        << std::string(static_cast<std::size_t>(room - leave), 'f');
  };
  fill(backup_size - 4096);

  const tool_result r = run_vkdata(game, {"backup", "--to", backups, "--keep", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string third = lines_of(r.out).at(0);
  EXPECT_FALSE(stdfs::exists(first));
  EXPECT_TRUE(stdfs::exists(second));
  EXPECT_EQ(run_vkdata(game, {"verify", third}).status, 0);

  // With room for none, the newest stays and nothing is made.
  touch(1);
  fill(4096);
  const auto before = entries_of(backups);
  const tool_result full = run_vkdata(game, {"backup", "--to", backups, "--keep", "2"});
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("vkdata: no room for a backup in " + backups + ": "), std::string::npos)
      << full.err;
  const auto after = entries_of(backups);
  EXPECT_EQ(after.size(), 2u);  // the newest backup and the identity
  EXPECT_EQ(std::count(after.begin(), after.end(), stdfs::path(third).filename().string()), 1);
}
#endif

#ifndef _WIN32  // the clock's time zone, as TZ sets it, is POSIX's
TEST(BackupStore, AClockBehindTheNewestBackupKeepsTheNightsOwnBackupAndItsRollback) {
  const scratch_directory game, backups;
  make_sample(game);
  ::setenv("TZ", "XXX-14", 1);  // far ahead
  for (int i = 0; i < 2; ++i) made_backup(game, backups.path());
  ::setenv("TZ", "XXX+12", 1);  // a day behind: every new name sorts first
  game.write("VKBULL.MSG", "the last bulletin\r\n");
  game.write_protect("VKBULL.MSG");  // VKBULL fails after a complete VKMAINT
  const auto before = state_of(game.path());
  const tool_result night = run_vkdata(game, {"night", "--to", backups.path(), "--keep", "1"});
  ::unsetenv("TZ");
  EXPECT_EQ(night.status, 1) << night.err;
  auto after = state_of(game.path());
  EXPECT_EQ(after, before);
  const std::vector<std::string> log = lines_of(text_of(backups.file("night.log")));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("; rolled back from "), std::string::npos) << log[0];
  const tool_result listed = run_vkdata(game, {"backups", "--to", backups.path()});
  EXPECT_NE(listed.out.find("       3  "), std::string::npos) << listed.out;
  EXPECT_EQ(lines_of(listed.out).size(), 2u) << listed.out;
}
#endif

}  // namespace
}  // namespace vk::test
