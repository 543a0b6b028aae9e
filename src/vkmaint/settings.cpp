#include <memory>

#include "failure.hpp"
#include "platform/text_stream.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {

game_settings get_game_data(platform::file_system& fs) {
  std::unique_ptr<platform::file> f;
  if (fs.open("VKGAME.DAT", platform::open_mode::read, &f))
    fail("ERROR:  Cannot open vkgame.dat file!\n");

  platform::text_reader in(*f);
  game_settings s;
  // A read error leaves the value unread, like the end of the content.
  if (platform::scan_int16(in, &s.sessions_per_day) != platform::scan_result::value)
    fail("Error:  Could not read sessions per day from vkgame.dat file!\n");
  if (platform::scan_int16(in, &s.time_per_session) != platform::scan_result::value)
    fail("Error: Could not read time per logon from vkgame.dat file!\n");
  if (platform::scan_int16(in, &s.max_days) != platform::scan_result::value)
    fail("Error: Could not read max days from vkgame.dat file!\n");
  // Only read: a failed close loses nothing.
  (void)f->close();
  return s;
}

}  // namespace vk::maint
