// One night of the game: the backup, VKMAINT, VKBULL, all under one lock, as one step. The
// journal (night_journal.hpp) is on the disk before anything changes and goes only once the
// night's line is in the log: a night that fails, is stopped by a signal or is cut short by a
// crash or a power cut is rolled back, at once or by the next night, and never counted twice.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "game_files.hpp"
#include "lib/backup.hpp"
#include "lib/night_journal.hpp"
#include "lib/night_log.hpp"
#include "lib/night_signals.hpp"
#include "lib/publish.hpp"
#include "lib/tool_failure.hpp"
#include "records.hpp"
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
  std::string kept = "kept";
  for (const game_file& f : event_files) {
    platform::file_status st;
    const std::string name(f.name);
    const std::uint64_t records = fs.status(name, &st) ? 0 : st.size / f.record_size;
    kept +=
        std::string(&f == event_files.data() ? " " : ", ") + name + " " + std::to_string(records);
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

namespace stdfs = std::filesystem;

// The night is on a game day of its own when the last complete one started at least this long
// before.
constexpr std::int64_t game_day_seconds = 20 * 3600;

// Room kept free beyond what the night itself needs.
constexpr std::uint64_t space_margin = 1024 * 1024;

std::string amount(std::uint64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 10 * 1024 * 1024) return std::to_string((bytes + 1023) / 1024) + " KiB";
  return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MiB";
}

// Whether two directories are on one file system.
bool same_file_system(const std::string& a, const std::string& b) {
#ifndef _WIN32
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
#else
  std::error_code e;
  return stdfs::absolute(a, e).root_name() == stdfs::absolute(b, e).root_name();
#endif
}

// What is short for the night, in one line; empty when there is room. The backup takes what
// backup_size tells among the backups (`exact`: the data files counted as their changes);
// VKMAINT's largest scratch file (NEW.DAT as large as PLAYER.DAT, TEMP.DAT as the largest
// event file) stands beside its original in the game.
std::string space_short(platform::file_system& game, const std::string& directory,
                        const std::string& backups, bool exact) {
  std::vector<std::string> names;
  if (game.list(&names)) return "";
  std::uint64_t largest = 0;
  for (const std::string& name : names) {
    platform::file_status st;
    if (!is_game_file(name) || game.status(name, &st)) continue;
    largest = std::max(largest, st.size);
  }
  const std::uint64_t all = backup_size(game, backups, exact);
  std::error_code e;
  std::string where = backups;
  while (!stdfs::exists(where, e) && stdfs::path(where).has_parent_path() &&
         stdfs::path(where).parent_path() != stdfs::path(where))
    where = stdfs::path(where).parent_path().string();
  const stdfs::space_info backup_room = stdfs::space(where, e);
  if (e) return "";
  const stdfs::space_info game_room = stdfs::space(directory, e);
  if (e) return "";
  const std::uint64_t backup_need = all + space_margin, game_need = largest + space_margin;
  if (same_file_system(where, directory)) {
    if (game_room.available < backup_need + game_need)
      return "the file system of " + quote_text(directory) + " and its backups has " +
             amount(game_room.available) + " free, the night needs " +
             amount(backup_need + game_need) + ": " +
             amount(backup_need + game_need - game_room.available) + " short";
    return "";
  }
  if (backup_room.available < backup_need)
    return "the file system of the backups " + quote_text(backups) + " has " +
           amount(backup_room.available) + " free, the backup needs " + amount(backup_need) + ": " +
           amount(backup_need - backup_room.available) + " short";
  if (game_room.available < game_need)
    return "the file system of " + quote_text(directory) + " has " + amount(game_room.available) +
           " free, VKMAINT's scratch file needs " + amount(game_need) + ": " +
           amount(game_need - game_room.available) + " short";
  return "";
}

// A log that is a link or no regular file is refused before the night begins: its line would
// otherwise land where the link points.
void check_log(const std::string& log) {
  std::error_code e;
  const stdfs::file_status st = stdfs::symlink_status(log, e);
  if (e || st.type() == stdfs::file_type::not_found || st.type() == stdfs::file_type::regular)
    return;
  fail(log + " is " + (st.type() == stdfs::file_type::symlink ? "a link" : "not a regular file") +
       ": the night's line is not written through it; nothing was changed; remove it");
}

}  // namespace

int night_command(const night_options& options, std::ostream& out, std::ostream& err) {
  const night_signals signals;
  struct at_end {
    ~at_end() { night_ended(); }
  } ended;
  const std::int64_t now = std::int64_t(std::time(nullptr));
  const std::string when = log_time(now);
  const std::string& directory = options.backups.directory;
  const locked_game game = lock_game_directory(directory);
  const std::string backups =
      options.backups.to.empty() ? default_backups(directory) : options.backups.to;
  const std::string log = options.log.empty() ? backups + "/night.log" : options.log;
  night_journal journal(backups);
  journal.owner_of = directory;
  check_log(log);

  const auto log_line = [&](const std::string& what, bool tell_failure = true) {
    try {
      append_log_line(log, when + " " + what, directory);
      return true;
    } catch (const tool_failure& failure) {
      if (tell_failure) err << "vkdata: " << failure.message << '\n';
      return false;
    }
  };
  const auto remove_journal = [&] {
    if (const std::error_code e = journal.remove())
      err << "vkdata: cannot remove " << journal.path() << ": " << e.message()
          << "; the next night removes it\n";
  };
  // Puts the game back; returns what the log and the output tell of it.
  struct rollback {
    bool done = false;
    std::string said;  // "rolled back from ...", or "NOT rolled back from ...: why"
  };
  const auto roll_back_to = [&](night_record& record) {
    rollback r;
    try {
      // Nothing is put back from a backup that cannot prove itself this game's and whole.
      if (const std::optional<backup_fault> fault =
              verify_backup(record.backup, game_identity(backups)))
        fail(fault->message);
      roll_back(*game.blind, journal, record);
      r.done = true;
      r.said = "rolled back from " + quote_text(record.backup);
    } catch (const tool_failure& failure) {
      r.said = "NOT rolled back from " + quote_text(record.backup) + ": " +
               quote_text(failure.message) +
               "; once that is fixed, vkdata night puts the game back";
    }
    return r;
  };
  const auto tell = [&](const rollback& r, const std::string& backup) {
    if (r.done)
      err << "vkdata: the game is back as it was before the night, from " << backup
          << " (with what the game wrote since); the next vkdata night runs the night "
             "again\n";
    else
      err << "vkdata: the game is NOT back as it was before the night: " << r.said
          << "; the next vkdata night tries again (or vkdata restore " << backup << ")\n";
  };

  // A night that did not finish comes first: the game goes back as it was before it.
  std::error_code no_path;
  const std::string game_path =
      stdfs::weakly_canonical(stdfs::absolute(directory), no_path).string();
  std::optional<night_record> unfinished = journal.read();
  if (unfinished && unfinished->game != game_path)
    fail(journal.path() + " is the journal of a night of another game, " + unfinished->game +
         ", that did not finish; nothing was changed: run vkdata night on that game first, and "
         "give each game backups of its own (--to)");
  if (unfinished) {
    if (log_tells_complete(log, unfinished->started_at)) {
      remove_journal();  // it completed: only its journal was left
    } else {
      out << "vkdata: the night that started " << unfinished->started_at
          << " did not finish; the game goes back as " << unfinished->backup << " held it\n";
      const rollback r = roll_back_to(*unfinished);
      log_line(std::string(r.done ? "rolled back" : "failed") + ": the night that started " +
               quote_text(unfinished->started_at) + " did not finish; " + r.said);
      if (!r.done) {
        tell(r, unfinished->backup);
        return status_error;
      }
      remove_journal();
    }
  }

  // One night a game day.
  if (!options.again) {
    const std::optional<logged_start> last = last_complete_night(log);
    // A start the clock cannot count (past 2038 on a 32-bit clock) is later than it reads; the
    // stamps, year first, sort as the times they tell.
    const bool behind = last && (last->seconds ? now < *last->seconds : last->stamp > when);
    const bool recent = last && last->seconds && now - *last->seconds < game_day_seconds;
    if (behind || recent) {
      const char* clock = behind ? ", later than the clock reads now" : ", less than 20 hours ago";
      out << "vkdata: no night: the last night started " << last->stamp << clock
          << "; vkdata night --again runs another\n";
      const std::string why = "the last night started " + quote_text(last->stamp) + clock;
      log_line("refused: " + why + "; --again runs another");
      return status_ok;
    }
  }

  // Room first: a night that cannot finish does not begin. Where this game's older backups
  // take the room, they go first (the newest stays).
  std::string short_of = space_short(*game.exact, directory, backups, false);
  if (std::error_code e; !short_of.empty() && stdfs::is_directory(backups, e)) {
    (void)make_room_for_backup(*game.exact, backups);
    short_of = space_short(*game.exact, directory, backups, true);
  }
  if (!short_of.empty()) {
    out << "vkdata: no night: " << short_of << "; nothing was changed\n";
    log_line("refused: " + short_of);
    return status_problems;
  }

  const std::vector<std::string> before = player_names(*game.blind);
  std::string backup;
  try {
    backup = make_backup(*game.exact, backups).path;
  } catch (const tool_failure& failure) {
    // Nothing has changed: the programs did not run.
    log_line("failed: no backup: " + quote_text(failure.message),
             false);  // the backup's own failure is the one to tell
    throw;
  }
  keep_newest_backups(backups, options.backups.keep, backup);

  night_record record;
  record.started = now;
  record.started_at = when;
  record.backup = backup;
  record.game = game_path;
  record_game_files(*game.blind, record);
  if (night_stopped()) {
    out << "vkdata: the night was stopped by " << night_stop_name()
        << " before it began; nothing was changed\n";
    log_line(std::string("interrupted: stopped by ") + night_stop_name() +
             " before anything changed");
    return status_problems;
  }
  if (const std::error_code e = journal.write(record)) {
    log_line("failed: no journal: " + quote_text(e.message()));
    fail("cannot write " + journal.path() + ": " + e.message() + "; nothing was changed");
  }

  const std::unique_ptr<platform::file_system> night =
      journaled(*game.blind, journal, record, night_stopped);
  const char* program = "VKMAINT";
  std::ostringstream program_out, program_err;
  int status = maint::run_maintenance(*night, program_out, program_err);
  if (status == 0 && !night_stopped()) {
    program = "VKBULL";
    program_out.str("");
    program_err.str("");
    status = bull::run_bulletin(*night, program_out, program_err);
  }

  if (night_stopped()) {
    const rollback r = roll_back_to(record);
    out << "vkdata: the night was stopped by " << night_stop_name() << "\n";
    out.flush();
    log_line(std::string(r.done ? "interrupted" : "failed") + ": stopped by " + night_stop_name() +
             "; " + r.said);
    tell(r, backup);
    if (!r.done) return status_error;
    remove_journal();
    return status_problems;
  }

  if (status != 0) {
    // The next try counts the day once: the game goes back to the backup.
    const rollback r = roll_back_to(record);
    out << last_line(program_out.str());
    out.flush();
    err << program_err.str();
    const std::string reason = without_line_feed(program_err.str());
    log_line("failed: " + quote_text(reason.empty() ? std::string(program) : reason) + "; " +
             r.said + "; players " + std::to_string(before.size()));
    tell(r, backup);
    if (!r.done) return status_error;
    remove_journal();
    return status_problems;
  }

  const std::vector<std::string> after = player_names(*game.blind);
  const std::vector<std::string> dropped = dropped_names(before, after);
  std::string line = "complete: players " + std::to_string(before.size()) + " -> " +
                     std::to_string(after.size()) + "; dropped " +
                     (dropped.empty() ? std::string("none") : std::to_string(dropped.size()));
  for (const std::string& name : dropped)
    line += std::string(&name == dropped.data() ? ": " : ", ") + quoted_name(name);
  line += "; " + records_kept(*game.blind) + "; backup " + quote_text(backup);
  // The line in the log is what makes the night complete.
  if (!log_line(line)) {
    const rollback r = roll_back_to(record);
    tell(r, backup);
    if (r.done) remove_journal();
    return status_error;
  }
  remove_journal();
  if (!options.publish.empty()) (void)publish_ranking(*game.blind, options.publish);
  return status_ok;
}

registered_command register_night(CLI::App& app) {
  auto options = std::make_shared<night_options>();
  CLI::App* command = add_command(
      app, "night",
      "The night's run for cron or a BBS event: locks DIR to the end, makes a backup, runs "
      "VKMAINT, then VKBULL, and appends one line to the log. Silent with status 0 after a "
      "complete night; after a failure the backup is restored, the program's line and its "
      "reason are printed, and the status is 1.");
  add_backup_options(command, options->backups, with_keep::yes);
  add_text(command, "--log", options->log,
           "the log of the nights (default: night.log among "
           "the backups)");
  add_text(command, "--publish", options->publish,
           "after a complete night, publish the ranking in this directory, as "
           "vkdata publish does");
  add_flag(command, "--again", options->again,
           "run even when the last complete night started less than 20 hours ago");
  return {command, [options] { return night_command(*options, std::cout, std::cerr); }};
}

}  // namespace vk::data
