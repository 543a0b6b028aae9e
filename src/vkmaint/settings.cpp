#include <cstdint>
#include <memory>
#include <string>

#include "failure.hpp"
#include "platform/text_stream.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

// Reads one value of the settings, or ends the run with `line` and why the value is not there.
void read_value(platform::file_system& fs, platform::text_reader& in, std::int16_t* value,
                const char* line, const std::string& what) {
  const platform::scan_result got = platform::scan_int16(in, value);
  if (got == platform::scan_result::value) return;
  // A read error leaves the value unread, like the end of the content.
  if (in.error()) fail(line, fs, "VKGAME.DAT", in.error());
  fail(line, fs, "VKGAME.DAT", {},
       (got == platform::scan_result::no_number ? "no number where " + what + " should stand"
                                                : "the file ends before " + what)
           .c_str());
}

}  // namespace

game_settings get_game_data(platform::file_system& fs) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open("VKGAME.DAT", platform::open_mode::read, &f))
    fail("ERROR:  Cannot open vkgame.dat file!\n", fs, "VKGAME.DAT", e);

  platform::text_reader in(*f);
  game_settings s;
  read_value(fs, in, &s.sessions_per_day,
             "Error:  Could not read sessions per day from vkgame.dat file!\n", "sessions per day");
  read_value(fs, in, &s.time_per_session,
             "Error: Could not read time per logon from vkgame.dat file!\n", "time per logon");
  read_value(fs, in, &s.max_days, "Error: Could not read max days from vkgame.dat file!\n",
             "max days");
  // Only read: a failed close loses nothing.
  (void)f->close();
  return s;
}

}  // namespace vk::maint
