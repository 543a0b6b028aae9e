#include "failure.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {

int run_maintenance(platform::file_system& fs, std::ostream& out) {
  return run_to_the_end("VKMAINT", out, [&] {
    const game_settings settings = get_game_data(fs);
    player_pass(fs, out, settings);
    age_event_files(fs, out, settings);
    rotate_logs(fs);
    // A complete run succeeded, whether or not there was a log to turn.
    return 0;
  });
}

}  // namespace vk::maint
