// Finds what would trip the maintenance run or the bulletin in a game directory, or what
// a sysop should know before the night's run: each problem with its file, record and field.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::data {

struct problem {
  std::string file;
  std::size_t record = 0;  // from 1; 0 when the problem is the file's
  std::string field;       // empty when the problem is the record's or the file's
  std::string text;
  bool note = false;      // worth knowing, but nothing the programs trip over
  std::size_t count = 1;  // the problems the line stands for: more than one in a summary
};

// "PLAYER.DAT: record 3: pc_name: ...", "player.dat: note: ..."
std::string describe(const problem& p);

// Checks the game directory `directory`, whose files `fs` opens.
std::vector<problem> check_game_directory(platform::file_system& fs, const std::string& directory);

// Why a run in `directory` could make, delete or rename no file there, as the system answers
// whoever runs this: no write permission (which root always has), a read-only file system, an
// immutable directory. Nothing where it can, and on Windows, which tells it only when a file
// is made.
std::error_code why_no_file_can_be_made(const std::string& directory);

// What a sysop does about each finding, in a few words.
std::string to_let_the_run_write(const std::error_code& why);
std::string to_make_writable(const std::string& name);
inline constexpr const char* no_player_left =
    "fails with status 1 (\"Error: Could not open PLAYER.DAT file.\") until a "
    "new player joins the game";
// What to do about a game without players: they were lost, or max_days drops them all.
inline constexpr const char* to_get_players_back =
    "if they were lost, put a backup back (vkdata restore BACKUP)";
inline constexpr const char* to_keep_the_players =
    "if max_days is wrong, set it before the night (vkdata set VKGAME.DAT max_days=N)";

}  // namespace vk::data
