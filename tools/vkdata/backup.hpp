// Backups of a game directory: real copies of its game files in a dated directory outside it,
// and the game put back as a backup holds it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace vk::data {

// A game directory opened once and locked, as a run of the programs locks it: seen as the
// programs see it (names in any letter case), and as it is on disk, for backups.
struct locked_game {
  std::unique_ptr<platform::file_system> blind;  // holds the lock and the exact one below
  platform::file_system* exact = nullptr;
};
// Fails (tool_failure) when the directory cannot be opened, or stays locked by another run.
locked_game lock_game_directory(const std::string& directory);

// Whether `name` is one of the game's files, in any letter case: the settings, the data files,
// the logs, the bulletins and the scratch files the programs and vkdata make. Only these are
// backed up, restored and removed; every other file of the directory is left alone.
bool is_game_file(std::string_view name);

// The backups of the game directory `directory` when no other place is named: beside it, as
// <its name>.backups. Never inside it: the programs and a restore see only the game's own
// files there.
std::string default_backups(const std::string& directory);

// Copies every game file of `game` (the operating system's file system of the directory, its
// names exactly as on disk; locked by the caller) into a new directory under `backups` named
// for the local time, and returns that directory's path. The copies are new files with the
// originals' permission bits, on the disk before the backup is given its name: a backup cut
// short is never taken for one. Fails (tool_failure) otherwise.
std::string make_backup(platform::file_system& game, const std::string& backups);

// Puts back in `game` (locked by the caller) every file of `backup` as it was, each in one
// atomic step through a scratch file, and removes the game files the backup does not hold.
// A file already as it was in the backup is not touched. Nothing changes when the backup is
// no whole backup, or when a file to replace or remove is write-protected. Fails
// (tool_failure) otherwise.
void restore_backup(const std::string& backup, platform::file_system& game);

// Removes the backups under `backups` beyond the `keep` newest, and backups cut short.
void keep_newest_backups(const std::string& backups, std::size_t keep);

// The time now on the local clock, in strftime's `format` (at most 31 characters).
std::string local_time(const char* format);

}  // namespace vk::data
