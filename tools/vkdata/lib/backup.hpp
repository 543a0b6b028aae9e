// Backups of a game directory: real copies of its game files in a dated directory outside it,
// and the game put back as a backup holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The backups of the game in `directory`: `to` when given, else default_backups.
std::string backups_of(const std::string& directory, const std::string& to);

// The backups directory that holds `backup`.
std::string holder_of(const std::string& backup);

// Fails, naming `path`, when nothing is there.
void fail_when_missing(const std::string& path);

// The backups directory of a game holds, besides its backups, the game's identity: the file
// vkdata-game, made once with the first backup, naming the game with 32 random hex digits.
// Every backup's list names the game it was made of, so that a game moved elsewhere keeps its
// backups (name them with --to) and another game's backups are told apart from its own.
inline constexpr const char* identity_name = "vkdata-game";

// The identity in the backups directory `backups`; empty when it holds none yet. Fails
// (tool_failure) when it holds something else under that name (a link, a damaged file).
std::string game_identity(const std::string& backups);

// A backup as its list tells it.
struct backup_identity {
  std::string path;            // its directory
  std::uint64_t sequence = 0;  // 1 for the game's first backup, one more for each after it
};

// Copies every game file of `game` (the operating system's file system of the directory, its
// names exactly as on disk; locked by the caller) into a new directory under `backups` named
// for the local time. Each copy is a new file with the original's permission bits and time of
// last write; a data file whose changes against the newest copy of it in an earlier backup of
// the game take at most an eighth of it is kept as those changes (NAME.changes), and a file
// as the newest backup holds it is a second name of that backup's. The backup's list
// (vkdata-backup) holds, for each file, its name, size, permission bits, time and XXH3-128
// checksum, and for the whole the game's identity and the backup's sequence number; the list
// is written last, then everything is synced, then the backup is given its name: a backup
// cut short is never taken for one. Refuses a game directory with no PLAYER.DAT. Run as
// root, every file and directory it makes is the game directory's owner's and group's. Fails
// (tool_failure) otherwise, with the system's reason and what to do.
backup_identity make_backup(platform::file_system& game, const std::string& backups);

// What is wrong with a backup: the file (a name in the backup; empty for the backup as a
// whole) and one line for the sysop that names it with the reason.
struct backup_fault {
  std::string file;
  std::string message;
};

// Checks the backup `backup` whole: its list's own checksum, that it holds exactly the files
// its list names, each regular with the listed size and checksum and a mode a game file may
// have (no execute, set-id or other-write bits), a file kept as changes put together from its
// base (which must be there, sound, and the game's) to the listed size and checksum, that
// one of them is PLAYER.DAT, and, unless `game` is empty, that it is a backup of the game of
// that identity. Reads every byte. No value: the backup is sound.
std::optional<backup_fault> verify_backup(const std::string& backup, const std::string& game);

// The backup's identity, from its list, or none when it is no sound backup of `game` (every
// check of verify_backup but the copies' checksums: for listing and pruning, which do not read
// every byte).
std::optional<backup_identity> identify_backup(const std::string& backup, const std::string& game);

// Puts back in `game` (locked by the caller) every file of `backup` as it was, bytes, mode
// and time of last write, each in one atomic step through a scratch file, and removes the
// game files the backup does not hold. A file already as it was in the backup is not
// touched. Nothing changes when the backup fails verify_backup against the identity in
// `backups` (any game's backup when `other_game`), or when a file to replace or remove is
// write-protected or no regular file. Fails (tool_failure) otherwise; every refusal names
// the file and the reason.
void restore_backup(const std::string& backup, platform::file_system& game,
                    const std::string& backups, bool other_game = false);

// The same in two steps: every check first (refusing as restore_backup does), then, when
// put_back is called, the changes. `changes` tells whether there are any.
struct backup_file {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;     // the permission bits
  std::int64_t modified = 0;  // nanoseconds, as file_status tells it
  std::string checksum;       // XXH3-128, 32 hex digits
  // A data file may be kept as its changes against the copy of the same file in an earlier
  // backup of the game, its base (beside it in the backups directory): in the file `name` and
  // ".changes", of `stored_size` bytes with the checksum `stored_checksum`. No base: a copy.
  std::string base;  // the base's directory name
  std::uint64_t base_sequence = 0;
  std::string stored_checksum;
  std::uint64_t stored_size = 0;
  std::string stored_name() const { return base.empty() ? name : name + ".changes"; }
};

// The files of the backup `backup` as they were backed up: its list's names, each file's
// status and bytes as the game had them, a file kept as changes put together with its base's
// copy (and checked against the list's checksum) when it is opened. Read only.
std::error_code open_backup(const std::string& backup,
                            std::unique_ptr<platform::file_system>* result);
struct restore_plan {
  std::string backup;
  std::vector<backup_file> held;     // every file of the backup
  std::vector<backup_file> replace;  // those not as they were in the game directory
  std::vector<std::string> remove;   // game files the backup does not hold
  bool changes() const { return !replace.empty() || !remove.empty(); }
};
restore_plan plan_restore(const std::string& backup, platform::file_system& game,
                          const std::string& backups, bool other_game);
void put_back(const restore_plan& plan, platform::file_system& game);

// Removes this game's own complete backups under `backups` beyond the `keep` newest by
// sequence number, and this game's backups cut short; never the newest, never `keep_also`
// (a backup's path, for the one a night or a rollback still needs), never one that a backup
// staying keeps its changes against. Everything else in the directory stays.
void keep_newest_backups(const std::string& backups, std::size_t keep,
                         const std::string& keep_also = {});

// The bytes the next backup of `game` in `backups` takes at most: a copy of each game file
// changed since the newest backup, and a margin. With `exact`, a data file that can be kept as
// its changes counts as those (the file is read and compared with its base: for a disk that
// is short of room).
std::uint64_t backup_size(platform::file_system& game, const std::string& backups, bool exact);

// Before a backup of `game` is made: when the file system of `backups` has less room than
// the new backup takes (backup_size, exactly where the room is short), removes this game's
// complete backups, the oldest first, until there is room, but always keeping the newest one,
// one that a backup staying keeps its changes against, and `keep_also`. Returns the bytes
// still short (0: room enough).
std::uint64_t make_room_for_backup(platform::file_system& game, const std::string& backups,
                                   const std::string& keep_also = {});

// Every entry of the backups directory as the backup store sees it: sorted, this game's
// backups by sequence number first.
struct backups_entry {
  std::string name;
  enum class kind { complete, cut_short, not_ours } what = kind::not_ours;
  std::uint64_t sequence = 0;      // complete ones
  std::string made;                // complete ones: "YYYY-MM-DD HH:MM:SS", local time
  std::uint64_t bytes = 0;         // complete ones: the sizes of the files backed up
  std::uint64_t stored = 0;        // complete ones: the bytes kept for them
  std::vector<std::string> bases;  // complete ones: the backups it keeps changes against
};
std::vector<backups_entry> list_backups(const std::string& backups);

// Whether `name` in the backups directory is one of the store's own files (the identity, the
// nights' log, the nights' output kept by the scheduling recipes).
bool is_store_file(std::string_view name);

// The time now on the local clock, in strftime's `format` (at most 31 characters).
std::string local_time(const char* format);
// The time `seconds` (since the epoch) on the local clock, as above.
std::string local_time(const char* format, std::int64_t seconds);

// Opens `name` in `fs` (`path` names it in the message), or fails (tool_failure) with "cannot
// open" or "cannot create" and the system's reason.
std::unique_ptr<platform::file> open_or_fail(platform::file_system& fs, const std::string& name,
                                             platform::open_mode mode, const std::string& path);

// Every byte of the open file `f` from where it stands, or fails (tool_failure) with "cannot
// read", `path` and the system's reason.
std::string read_whole(platform::file& f, const std::string& path);

}  // namespace vk::data
