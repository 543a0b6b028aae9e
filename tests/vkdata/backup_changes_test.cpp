// Data files kept as their changes against an earlier backup: backups that stay small, prove
// themselves and their base, put the game back exactly, and are never pruned from under one
// another.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "backup_files.hpp"
#include "lib/checksum.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

namespace stdfs = std::filesystem;

// What vkdata puts between a directory and a name in it: '\\' on Windows.
const std::string separator(1, char(stdfs::path::preferred_separator));

// The files vkdata may keep as their changes.
const std::vector<std::string> data_files{"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT", "VKBET.DAT",
                                          "VKMSG.DAT"};

void flip_byte(const std::string& path, std::size_t at) {
  std::string content = text_of(path);
  ASSERT_LT(at, content.size()) << path;
  content[at] = char(content[at] ^ 0x10);
  write_text(path, content);
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The words of the list's line for the file `name` of `backup`; none when it names no such file.
std::vector<std::string> entry_of(const std::string& backup, const std::string& name) {
  for (const std::string& line : lines_of(text_of(backup + "/vkdata-backup"))) {
    std::vector<std::string> words = words_of(line);
    if (words.size() >= 6 && (words[0] == "file" || words[0] == "changes") && words[5] == name)
      return words;
  }
  return {};
}

// The word `index` of the list's line for `name` set to `value`, the list made whole again.
void set_list_word(const std::string& backup, const std::string& name, std::size_t index,
                   const std::string& value) {
  rewrite_list(backup, [&](std::string& text) {
    std::string edited;
    for (const std::string& line : lines_of(text)) {
      std::vector<std::string> words = words_of(line);
      if (words.size() > index && words.size() >= 6 && words[5] == name) {
        words[index] = value;
        std::string joined;
        for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
        edited += joined + "\n";
      } else {
        edited += line + "\n";
      }
    }
    text = edited;
  });
}

void make_sample(const scratch_directory& dir, const char* seed = nullptr) {
  std::vector<std::string> arguments{"sample", dir.path(), "--players", "100"};
  if (seed) arguments.insert(arguments.end(), {"--seed", seed});
  ASSERT_EQ(run_vkdata(dir, arguments).status, 0);
}

// The game's backups in `backups` by their sequence numbers, as their lists tell them.
std::map<int, std::string> backups_of(const std::string& backups) {
  std::map<int, std::string> found;
  for (const auto& entry : stdfs::directory_iterator(backups)) {
    if (!entry.is_directory()) continue;
    const std::string list = text_of((entry.path() / "vkdata-backup").string());
    const std::vector<std::string> lines = lines_of(list);
    if (lines.size() > 2 && lines[2].rfind("sequence ", 0) == 0)
      found[std::stoi(lines[2].substr(9))] = entry.path().string();
  }
  return found;
}

std::vector<int> sequences_of(const scratch_directory& backups) {
  std::vector<int> sequences;
  for (const auto& [sequence, path] : backups_of(backups.path())) sequences.push_back(sequence);
  return sequences;
}

std::string name_of(const std::string& path) {
  return stdfs::path(path).filename().string();
}

// Every file of `from` written over its namesake in `to`, as another game copied in.
void write_over(const scratch_directory& to, const scratch_directory& from) {
  for (const auto& [name, content] : from.snapshot()) to.write(name, content);
}

// A night of the game with its backups in `backups`; the first of a day needs no --again.
tool_result night(const scratch_directory& game, const scratch_directory& backups,
                  const std::vector<std::string>& more = {"--again"}) {
  std::vector<std::string> arguments{"night", game.path(), "--to", backups.path()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return run_vkdata(game, arguments);
}

// Every file's time moved back by `hours`, as a game that ran for days has them.
void age(const scratch_directory& game, int hours) {
  for (const auto& entry : stdfs::directory_iterator(game.path()))
    stdfs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(hours));
}

// A game after a night and another: backup 1 of plain copies, backup 2 of changes against it.
struct two_nights {
  scratch_directory game, backups;
  std::string first, second;
  two_nights() {
    make_sample(game);
    EXPECT_EQ(night(game, backups, {}).status, 0);
    age(game, 7);
    EXPECT_EQ(night(game, backups).status, 0);
    const std::map<int, std::string> made = backups_of(backups.path());
    EXPECT_EQ(made.size(), 2u);
    if (made.count(1)) first = made.at(1);
    if (made.count(2)) second = made.at(2);
  }
};

TEST(BackupChanges, ASecondNightKeepsTheDataFilesAsTheirChangesAndARestorePutsThemBackExactly) {
  const scratch_directory game, backups;
  make_sample(game);
#ifndef _WIN32  // permission bits beyond the read-only attribute are POSIX's
  stdfs::permissions(game.file("VKMSG.DAT"), stdfs::perms(0600));
  stdfs::permissions(game.file("VKWIN.DAT"), stdfs::perms(0640));
#endif
  age(game, 30);
  ASSERT_EQ(night(game, backups, {}).status, 0);
  age(game, 7);
  const auto before = state_of(game.path());
  ASSERT_EQ(night(game, backups).status, 0);
  const std::map<int, std::string> made = backups_of(backups.path());
  ASSERT_EQ(made.size(), 2u);
  const std::string first = made.at(1), second = made.at(2);

  // Each data file as its changes against backup 1, an eighth of the file or less; its line
  // names the file as it was, the base and the stored file.
  for (const std::string& name : data_files) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(stdfs::exists(stdfs::path(second) / name));
    const std::string changes = (stdfs::path(second) / (name + ".changes")).string();
    ASSERT_TRUE(stdfs::exists(changes));
    const std::uintmax_t size = std::uintmax_t(std::get<0>(before.at(name)).size());
    EXPECT_LE(stdfs::file_size(changes) * 8, size);
    const std::vector<std::string> words = entry_of(second, name);
    ASSERT_EQ(words.size(), 10u);
    EXPECT_EQ(words[0], "changes");
    EXPECT_EQ(words[2], std::to_string(size));
    EXPECT_EQ(words[6], name_of(first));
    EXPECT_EQ(words[7], "1");
    EXPECT_EQ(words[9], std::to_string(stdfs::file_size(changes)));
    EXPECT_EQ(entry_of(first, name).at(0), "file");
  }
  const tool_result verified = run_vkdata(game, {"verify", second});
  EXPECT_EQ(verified.status, 0) << verified.out;

  // Two nights later backup 2 puts back every byte, permission bit and time.
  ASSERT_EQ(night(game, backups).status, 0);
  ASSERT_EQ(night(game, backups).status, 0);
  ASSERT_NE(state_of(game.path()), before);
  const tool_result r = run_vkdata(game, {"restore", second, game.path(), "--to", backups.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(state_of(game.path()), before);
  // The game's files are its own: a night after the restore leaves both backups sound.
  ASSERT_EQ(night(game, backups).status, 0);
  EXPECT_EQ(run_vkdata(game, {"verify", second}).status, 0);
  EXPECT_EQ(run_vkdata(game, {"verify", first}).status, 0);
}

TEST(BackupChanges, DamageToTheChangesOrTheirBaseIsNamedAndRefusedChangingNothing) {
  struct damage {
    const char* name;
    std::function<void(const std::string& first, const std::string& second)> spoil;
    // What verify and restore tell, in pieces: the damaged file and what is wrong with it.
    std::function<std::vector<std::string>(const std::string& first, const std::string& second)>
        named;
  };
  const std::vector<damage> cases{
      {"a byte of a file of changes",
       [](const std::string&, const std::string& second) {
         flip_byte(second + "/VKMSG.DAT.changes", 40);
       },
       [](const std::string&, const std::string& second) {
         return std::vector<std::string>{
             second + separator + "VKMSG.DAT.changes is damaged: its checksum is not the list's"};
       }},
      {"a byte of the base's copy",
       [](const std::string& first, const std::string&) { flip_byte(first + "/VKWIN.DAT", 200); },
       [](const std::string& first, const std::string&) {
         return std::vector<std::string>{separator + name_of(first) + separator +
                                         "VKWIN.DAT is damaged: its checksum is not the list's"};
       }},
      {"the base gone",
       [](const std::string& first, const std::string&) { stdfs::rename(first, first + "-away"); },
       [](const std::string& first, const std::string& second) {
         return std::vector<std::string>{
             second + separator + "PLAYER.DAT is kept as its changes against ",
             name_of(first) + ", which is missing"};
       }},
      {"another base sequence named",
       [](const std::string&, const std::string& second) {
         set_list_word(second, "VKBET.DAT", 7, "3");
       },
       [](const std::string& first, const std::string& second) {
         return std::vector<std::string>{
             second + separator + "VKBET.DAT is kept as its changes against ",
             name_of(first) +
                 ", which is no sound backup of it: it is another backup than the "
                 "one the list names"};
       }},
      {"a base of another game",
       [](const std::string& first, const std::string&) {
         rewrite_list(first, [](std::string& text) {
           text.replace(text.find("game ") + 5, 32, std::string(32, 'a'));
         });
       },
       [](const std::string& first, const std::string& second) {
         return std::vector<std::string>{
             second + separator + "PLAYER.DAT is kept as its changes against ",
             name_of(first) +
                 ", which is no sound backup of it: it is another backup than the "
                 "one the list names"};
       }},
      {"a whole file the changes do not make",
       [](const std::string&, const std::string& second) {
         set_list_word(second, "VKCHAL.DAT", 1, std::string(32, '0'));
       },
       [](const std::string& first, const std::string& second) {
         return std::vector<std::string>{
             second + separator + "VKCHAL.DAT.changes is damaged: what it makes of ",
             separator + name_of(first) + separator + "VKCHAL.DAT is not the file backed up"};
       }},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    const two_nights store;
    ASSERT_FALSE(store.second.empty());
    ASSERT_EQ(night(store.game, store.backups).status, 0);  // a night since
    c.spoil(store.first, store.second);
    const std::vector<std::string> named = c.named(store.first, store.second);

    const tool_result verified = run_vkdata(store.game, {"verify", store.second});
    EXPECT_EQ(verified.status, 1);
    for (const std::string& piece : named)
      EXPECT_NE(verified.out.find(piece), std::string::npos) << piece << "\n" << verified.out;

    const auto before = state_of(store.game.path());
    const auto backups_before = entries_of(store.backups.path());
    const tool_result r = run_vkdata(
        store.game, {"restore", store.second, store.game.path(), "--to", store.backups.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    for (const std::string& piece : named)
      EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    EXPECT_NE(r.err.find("; nothing was restored"), std::string::npos) << r.err;
    EXPECT_EQ(state_of(store.game.path()), before);
    EXPECT_EQ(entries_of(store.backups.path()), backups_before);
  }
}

TEST(BackupChanges, PruningKeepsTheNewestAndTheBaseItKeepsChangesAgainstAndNothingElse) {
  const scratch_directory game, backups;
  make_sample(game);
  const auto ours = [&](std::vector<std::string> names) {
    names.insert(names.end(), {"night.log", "vkdata-game"});
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(night(game, backups, {"--keep", "1"}).status, 0);
  const std::string base = backups_of(backups.path()).at(1);
  for (int sequence = 2; sequence <= 4; ++sequence) {
    SCOPED_TRACE(sequence);
    ASSERT_EQ(night(game, backups, {"--again", "--keep", "1"}).status, 0);
    const std::map<int, std::string> kept = backups_of(backups.path());
    ASSERT_EQ(sequences_of(backups), (std::vector<int>{1, sequence}));
    EXPECT_EQ(entry_of(kept.at(sequence), "PLAYER.DAT").at(6), name_of(base));
    EXPECT_EQ(entries_of(backups.path()), ours({name_of(base), name_of(kept.at(sequence))}));
    EXPECT_EQ(run_vkdata(game, {"verify", kept.at(sequence)}).status, 0);
  }
  const tool_result listed = run_vkdata(game, {"backups", game.path(), "--to", backups.path()});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("       1  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("       4  "), std::string::npos) << listed.out;
  EXPECT_EQ(lines_of(listed.out).size(), 3u) << listed.out;

  // The game changed wholly: the next backup is plain copies, and no longer needs the base.
  const scratch_directory other;
  make_sample(other, "5");
  ASSERT_NE(other.read("PLAYER.DAT"), game.read("PLAYER.DAT"));
  write_over(game, other);
  ASSERT_EQ(night(game, backups, {"--again", "--keep", "1"}).status, 0);
  ASSERT_EQ(sequences_of(backups), std::vector<int>{5});
  const std::string plain = backups_of(backups.path()).at(5);
  for (const std::string& name : data_files) {
    EXPECT_TRUE(stdfs::exists(stdfs::path(plain) / name)) << name;
    EXPECT_FALSE(stdfs::exists(stdfs::path(plain) / (name + ".changes"))) << name;
  }
  EXPECT_FALSE(stdfs::exists(base));
  // The night after keeps its changes against that one, which stays.
  ASSERT_EQ(night(game, backups, {"--again", "--keep", "1"}).status, 0);
  ASSERT_EQ(sequences_of(backups), (std::vector<int>{5, 6}));
  EXPECT_EQ(entry_of(backups_of(backups.path()).at(6), "PLAYER.DAT").at(6), name_of(plain));
}

TEST(BackupChanges, AFailedNightRollsBackFromABackupOfChangesExactly) {
  const scratch_directory game, backups;
  make_sample(game);
  ASSERT_EQ(night(game, backups, {}).status, 0);
  age(game, 7);
  game.write_protect("VKBULL.MSG");  // VKBULL fails after a complete VKMAINT
  const auto before = state_of(game.path());
  const tool_result r = night(game, backups);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("vkdata: the game is back as it was before the night, from "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(state_of(game.path()), before);
  EXPECT_FALSE(stdfs::exists(backups.file("night.journal")));
  // The night's backup, that the game came back from, keeps the data files as their changes.
  const std::map<int, std::string> made = backups_of(backups.path());
  ASSERT_EQ(made.size(), 2u);
  for (const std::string& name : data_files)
    EXPECT_EQ(entry_of(made.at(2), name).at(0), "changes") << name;
  const std::vector<std::string> log = lines_of(text_of(backups.file("night.log")));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("; rolled back from "), std::string::npos) << log[1];
}

#ifdef __linux__  // a small file system of its own: Linux's tmpfs, mounted by root
TEST(BackupChanges, OnAFullDiskTheBaseOfTheNewestStaysThoughNoBackupIsMade) {
  const scratch_directory game, place;
  make_sample(game);
  const std::string disk = place.path() + "/disk";
  const small_disk mounted(disk);
  if (!mounted.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (root only)";
  const std::string backups = disk + "/G.backups";
  const auto night_there = [&] {
    return run_vkdata(game, {"night", game.path(), "--to", backups, "--again"});
  };
  // Backup 1 of plain copies; 2 and 3 of changes against it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(night_there().status, 0);
  const std::map<int, std::string> made = backups_of(backups);
  ASSERT_EQ(made.size(), 3u);
  ASSERT_EQ(entry_of(made.at(3), "PLAYER.DAT").at(6), name_of(made.at(1)));

  // The game changed wholly, and room left for much less than a backup of plain copies.
  const scratch_directory other;
  make_sample(other, "5");
  write_over(game, other);
  const std::uintmax_t room = stdfs::space(disk).available;
  ASSERT_GT(room, 16384u);
  std::ofstream(disk + "/filler", std::ios::binary)
      << std::string(static_cast<std::size_t>(room - 16384), 'f');

  const tool_result full = run_vkdata(game, {"backup", game.path(), "--to", backups});
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("vkdata: no room for a backup in " + backups + ": "), std::string::npos)
      << full.err;
  // The newest stays, and so does its base: it is whole.
  EXPECT_TRUE(stdfs::exists(made.at(3)));
  EXPECT_TRUE(stdfs::exists(made.at(1)));
  const tool_result verified = run_vkdata(game, {"verify", made.at(3)});
  EXPECT_EQ(verified.status, 0) << verified.out;
}
#endif

}  // namespace
}  // namespace vk::test
