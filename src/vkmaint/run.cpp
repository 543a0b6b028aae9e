#include <memory>
#include <string>

#include "failure.hpp"
#include "game_directory.hpp"
#include "game_files.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

const char* not_regular(platform::file_kind kind) {
  switch (kind) {
    case platform::file_kind::link:
      return "a symbolic link";
    case platform::file_kind::directory:
      return "a directory";
    case platform::file_kind::regular:
    case platform::file_kind::other:
      break;
  }
  return "not a regular file";
}

// A link under a data file's name, a FIFO, a device or a directory, or a file that cannot be
// read, is no data file to maintain: the run ends with that file's open message before
// anything has changed.
void check_data_files(platform::file_system& fs) {
  for (const game_file& file : rewritten_files) {
    const std::string name(file.name);
    platform::file_status st;
    const std::error_code e = fs.status(name, &st);
    if (e == std::errc::no_such_file_or_directory) continue;
    const std::string line = "Error: Could not open " + name + " file.\n";
    if (e) fail(line, fs, name, e);
    if (st.kind != platform::file_kind::regular) fail(line, fs, name, {}, not_regular(st.kind));
    std::unique_ptr<platform::file> probe;
    if (const std::error_code opened = fs.open(name, platform::open_mode::read, &probe))
      fail(line, fs, name, opened);
  }
}

}  // namespace

const char usage[] =
    "VKMAINT: the nightly maintenance of the game's data files.\n"
    "\n"
    "Usage: VKMAINT             one night's run on the files of the current directory\n"
    "       VKMAINT --version   the version\n"
    "       VKMAINT --help      this text (also -h or /?)\n"
    "Any other arguments are ignored.\n"
    "\n"
    "Run it once a day in the game's directory, while no caller is in the game. It reads the\n"
    "settings in VKGAME.DAT, delivers the vials players ordered, counts every player's days\n"
    "away, drops the players away longer than max days (and withdraws their challenges) and\n"
    "ages the challenges, winnings, bets and messages: it rewrites PLAYER.DAT, VKCHAL.DAT,\n"
    "VKWIN.DAT, VKBET.DAT and VKMSG.DAT, each through NEW.DAT or TEMP.DAT, and turns today's\n"
    "log VKLOG.DAT into yesterday's, VKYLOG.DAT.\n"
    "\n"
    "Exit status: 0 when the run completed; 1 after a failure, told in one line on standard\n"
    "output and its reason in one line on standard error.\n";

int run_maintenance(platform::file_system& fs, std::ostream& out) {
  std::ostream nowhere(nullptr);  // the reason is dropped
  return run_maintenance(fs, out, nowhere);
}

int run_maintenance(platform::file_system& fs, std::ostream& out, std::ostream& err) {
  return run_to_the_end("VKMAINT", out, err, [&] {
    take_game_directory(fs);
    const game_settings settings = get_game_data(fs);
    check_data_files(fs);
    player_pass(fs, out, settings);
    age_event_files(fs, out, settings);
    rotate_logs(fs);
    // A complete run succeeded, whether or not there was a log to turn.
    return 0;
  });
}

}  // namespace vk::maint
