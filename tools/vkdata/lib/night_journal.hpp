// The journal of a night: written and on the disk before the night changes anything, removed
// only once both programs completed and the night's line is in the log. A journal that is
// still there when vkdata next meets the game tells of a night that did not finish; `night`
// then puts the game back as the night's backup held it, keeping every record the game wrote
// meanwhile, before it does anything else.
//
// It lies among the backups as night.journal, text, one entry a line:
//
//   vkdata night journal 1
//   started 1798264647 "2027-01-02 05:57:27"
//   backup "/srv/bbs/vk.backups/2027-01-02_055727"
//   game "/srv/bbs/vk"
//   was "PLAYER.DAT" 2049 1311 25020 1798264600123456789 1798264600123456789
//   wrote "PLAYER.DAT" 2049 1318 23352 1798264647456789012 1798264647456789012
//   gone "VKLOG.DAT" 0 0 0 0 0
//   check 8c1e0f7a42b9d3e5
//
// `was`: a game file as the night found it (device, inode, size, last write, last change);
// `wrote`: a file the night is about to put under that name, as it is then; `gone`: a name the
// night is about to remove or rename away; `rolled`: a file a rollback is about to put back.
// The check is FNV-1a (64 bits) of every byte before its line: a journal that does not match
// it is not acted on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::data {

struct journal_entry {
  enum class kind { was, wrote, gone, rolled } what = kind::was;
  std::string name;  // the game's name of the file, upper case
  platform::file_status identity;
};

struct night_record {
  std::int64_t started = 0;  // seconds since the epoch
  std::string started_at;    // the same, as the log's lines begin
  std::string backup;        // the backup the night started from
  std::string game;          // the game directory's full path
  std::vector<journal_entry> entries;
};

// The journal of the game whose backups are in `backups`, bound to that directory.
class night_journal {
 public:
  explicit night_journal(std::string backups) : backups_(std::move(backups)) {}

  const std::string& path() const { return path_; }
  // Reads the journal: none when there is none. Fails (tool_failure) when it is a link, no
  // regular file, cannot be read or does not match its check.
  std::optional<night_record> read();
  // Writes `record` as the journal through a scratch file, syncs it and the directory. As
  // root, a new journal takes the owner and group of `owner_of`.
  std::error_code write(const night_record& record);
  // Removes the journal and makes the removal durable.
  std::error_code remove();

  std::string owner_of;  // the game directory

 private:
  std::error_code open_directory();
  std::string backups_;
  std::string path_ = backups_ + "/night.journal";
  std::unique_ptr<platform::file_system> dir_;
};

// The files of the game as they are now, in `record.entries` as `was`.
void record_game_files(platform::file_system& game, night_record& record);

// The game's file system as the programs run on it during a night: each rename and removal of
// a game file is recorded in the journal, on the disk, before it is made; once `stopped()`
// tells of a signal, every operation fails with `interrupted`, so that the program ends at
// once.
std::unique_ptr<platform::file_system> journaled(platform::file_system& game,
                                                 night_journal& journal, night_record& record,
                                                 bool (*stopped)());

// Puts the game back as the record's backup held it, keeping what the game wrote since:
// - a file the night never wrote stays as it is (the game's own writes in it are kept),
//   VKCHAL.DAT but for the records the night withdrew in place;
// - a file the night wrote gets the backup's bytes, then the bytes the game appended after
//   what the night left;
// - a file made where the night removed one gets the backup's bytes, then all of its own;
// - a file the night made that the backup does not hold goes, as do the scratch files.
// The scratch files go first, so that a full disk has room for the rest. Each file is put back
// in one atomic step, recorded in the journal first. Fails (tool_failure) otherwise, the
// journal kept.
void roll_back(platform::file_system& game, night_journal& journal, night_record& record);

// Gives the new file `f` the permission bits `mode`, and as root the owner and group of the
// directory `owner_of`.
std::error_code take_owner_of(platform::file& f, const std::string& owner_of, std::uint32_t mode);

// The line a command prints first when the game in `directory` has the record of a night that
// did not finish among its backups (`backups`, or beside the game when empty); empty when not.
std::string unfinished_night_notice(const std::string& directory, const std::string& backups = "");

}  // namespace vk::data
