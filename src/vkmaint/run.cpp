#include <memory>
#include <string>

#include "failure.hpp"
#include "game_directory.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

// A link under a data file's name, a FIFO, a device or a directory, or a file that cannot be
// read, is no data file to maintain: the run ends with that file's open message before
// anything has changed.
void check_data_files(platform::file_system& fs) {
  for (const char* name : {"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT", "VKBET.DAT", "VKMSG.DAT"}) {
    platform::file_status st;
    const std::error_code e = fs.status(name, &st);
    if (e == std::errc::no_such_file_or_directory) continue;
    std::unique_ptr<platform::file> probe;
    if (e || st.kind != platform::file_kind::regular ||
        fs.open(name, platform::open_mode::read, &probe))
      fail("Error: Could not open " + std::string(name) + " file.\n");
  }
}

}  // namespace

int run_maintenance(platform::file_system& fs, std::ostream& out) {
  return run_to_the_end("VKMAINT", out, [&] {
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
