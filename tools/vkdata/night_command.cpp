// One night of the game: the backup, VKMAINT, VKBULL, all under one lock, and the game put
// back as it was when either program fails.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "backup.hpp"
#include "commands.hpp"
#include "cp437.hpp"
#include "publish.hpp"
#include "records.hpp"
#include "tool_failure.hpp"
#include "vkbull/vkbull.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {
namespace {

// The character names of PLAYER.DAT's whole records, in file order; none without the file.
std::vector<std::string> player_names(platform::file_system& fs) {
  std::vector<std::string> names;
  std::unique_ptr<platform::file> f;
  if (fs.open("PLAYER.DAT", platform::open_mode::read, &f)) return names;
  std::vector<unsigned char> chunk(std::size_t(vk::record) * 64);
  std::string pending;
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) fail("cannot read PLAYER.DAT: " + got.error.message());
    pending.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    std::size_t at = 0;
    for (; at + std::size_t(vk::record) <= pending.size(); at += std::size_t(vk::record)) {
      const std::string_view name(pending.data() + at + player_fields::pc_name.offset,
                                  player_fields::pc_name.width);
      names.emplace_back(name.substr(0, name.find('\0')));
    }
    pending.erase(0, at);
    if (got.got < chunk.size()) break;
  }
  (void)f->close();  // only read
  return names;
}

// The names of `before` that `after` no longer holds, each as often as it went.
std::vector<std::string> dropped_names(std::vector<std::string> before,
                                       std::vector<std::string> after) {
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  std::vector<std::string> dropped;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(dropped));
  return dropped;
}

// The whole records each event file holds now.
std::string records_kept(platform::file_system& fs) {
  struct event_file {
    const char* name;
    std::int32_t size;
  };
  constexpr event_file files[] = {{"VKCHAL.DAT", vk::chal_rec},
                                  {"VKWIN.DAT", vk::win_rec},
                                  {"VKBET.DAT", vk::bet_rec},
                                  {"VKMSG.DAT", vk::mess_rec}};
  std::string kept = "kept";
  for (const event_file& f : files) {
    platform::file_status st;
    const std::uint64_t records = fs.status(f.name, &st) ? 0 : st.size / std::uint64_t(f.size);
    kept += std::string(&f == files ? " " : ", ") + f.name + " " + std::to_string(records);
  }
  return kept;
}

// The last line a program printed: its failure line.
std::string last_line(const std::string& output) {
  std::string text = output;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t start = text.rfind('\n');
  return (start == std::string::npos ? text : text.substr(start + 1)) + "\n";
}

std::string without_line_feed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void append_line(const std::string& log, const std::string& line) {
  std::ofstream out(log, std::ios::binary | std::ios::app);
  out << line << '\n';
  if (!out.flush()) fail("cannot append the night's line to " + log);
}

}  // namespace

int night_command(const night_options& options, std::ostream& out, std::ostream& err) {
  const std::string when = local_time("%Y-%m-%d %H:%M:%S");
  const locked_game game = lock_game_directory(options.backups.directory);
  const std::string backups =
      options.backups.to.empty() ? default_backups(options.backups.directory) : options.backups.to;
  const std::string log = options.log.empty() ? backups + "/night.log" : options.log;

  const std::vector<std::string> before = player_names(*game.blind);
  std::string backup;
  try {
    if (const std::uint64_t short_by = make_room_for_backup(*game.exact, backups))
      fail("no room for a backup in " + backups + ": " + std::to_string(short_by) +
           " bytes short, even with this game's older backups removed; nothing was changed");
    backup = make_backup(*game.exact, backups).path;
  } catch (const tool_failure& failure) {
    // Nothing has changed: the programs did not run.
    try {
      append_line(log, when + " failed: no backup: " + failure.message);
    } catch (const tool_failure&) {
      // The backup's own failure is the one to tell.
    }
    throw;
  }
  keep_newest_backups(backups, options.backups.keep, backup);

  const char* program = "VKMAINT";
  std::ostringstream program_out, program_err;
  int status = maint::run_maintenance(*game.blind, program_out, program_err);
  if (status == 0) {
    program = "VKBULL";
    program_out.str("");
    program_err.str("");
    status = bull::run_bulletin(*game.blind, program_out, program_err);
  }

  if (status != 0) {
    // The next try counts the day once: the game goes back to the backup.
    std::string restored = "restored " + backup;
    try {
      restore_backup(backup, *game.exact, backups);
    } catch (const tool_failure& failure) {
      restored = "NOT restored from " + backup + ": " + failure.message;
      status = status_error;
    }
    out << last_line(program_out.str());
    out.flush();
    err << program_err.str();
    if (status == status_error) err << "vkdata: " << restored << '\n';
    const std::string reason = without_line_feed(program_err.str());
    append_line(log, when + " failed: " + (reason.empty() ? std::string(program) : reason) + "; " +
                         restored + "; players " + std::to_string(before.size()));
    return status == status_error ? status_error : status_problems;
  }

  const std::vector<std::string> after = player_names(*game.blind);
  const std::vector<std::string> dropped = dropped_names(before, after);
  std::string line = when + " complete: players " + std::to_string(before.size()) + " -> " +
                     std::to_string(after.size()) + "; dropped " +
                     (dropped.empty() ? std::string("none") : std::to_string(dropped.size()));
  for (const std::string& name : dropped)
    line +=
        std::string(&name == dropped.data() ? ": " : ", ") + "\"" + cp437_to_printable(name) + "\"";
  line += "; " + records_kept(*game.blind) + "; backup " + backup;
  append_line(log, line);
  if (!options.publish.empty()) (void)publish_ranking(*game.blind, options.publish);
  return status_ok;
}

}  // namespace vk::data
