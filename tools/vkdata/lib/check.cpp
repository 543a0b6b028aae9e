#include "lib/check.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "failure.hpp"
#include "game_files.hpp"
#include "lib/cp437.hpp"
#include "lib/data_file.hpp"
#include "lib/publish.hpp"
#include "lib/record_fields.hpp"
#include "lib/record_types.hpp"
#include "lib/settings_file.hpp"
#include "lib/tool_failure.hpp"
#include "records.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {
namespace {

namespace stdfs = std::filesystem;

// The files the programs look for, in any letter case.
constexpr auto known_files = game_files_where<is_read_by_the_programs>;

// The fields that hold a character's name.
constexpr std::string_view name_fields[] = {"bbs_name", "pc_name", "er",  "ee",
                                            "better",   "name",    "from"};

// Problems of one kind in one file shown one by one; the rest are summed up in one line, so
// that a file of millions of records cannot bury the screen or fill the memory.
constexpr std::size_t most_shown_alike = 20;

// Names of the players dropped tonight shown; `vkdata preview` shows them all.
constexpr std::size_t most_dropped_shown = 20;

// A longer name fills a challenge's 42-byte name field without a terminator.
constexpr std::size_t longest_name = 41;

std::string quoted(std::string_view cp437_text) {
  return "\"" + cp437_to_printable(cp437_text) + "\"";
}

class checker {
 public:
  checker(platform::file_system& fs, std::string directory)
      : fs_(fs), directory_(std::move(directory)) {}

  std::vector<problem> run() {
    check_names_in_directory();
    check_settings();
    check_write_protection();
    check_directory_writable();
    check_old_log();
    check_player_file();
    check_players_left();
    for (const record_type& type : record_types().subspan(1)) check_event_file(type);
    return std::move(problems_);
  }

 private:
  void report(std::string file, std::size_t record, std::string field, std::string text) {
    if (record != 0 && !shown(file, field)) return;
    problems_.push_back({std::move(file), record, std::move(field), std::move(text)});
  }

  // A problem of a record, its text made only when it is shown: a file of millions of faulty
  // records costs no text for each.
  template <typename text_of>
  void report_record(std::string_view file, std::size_t record, std::string_view field,
                     const text_of& text) {
    if (!shown(file, field)) return;
    problems_.push_back({std::string(file), record, std::string(field), text()});
  }

  // Counts a problem of a record; whether it is among those shown one by one.
  bool shown(std::string_view file, std::string_view field) {
    key_.assign(file);
    key_ += '\0';
    key_ += field;
    auto alike = alike_.find(key_);
    if (alike == alike_.end()) alike = alike_.emplace(key_, 0).first;
    return ++alike->second <= most_shown_alike;  // the rest summed up at the end of the file
  }

  // The problems of `file` beyond those shown, one line for each field.
  void sum_up(const std::string& file) {
    for (auto it = alike_.begin(); it != alike_.end();) {
      const std::string& key = it->first;
      if (key.compare(0, file.size() + 1, file + '\0') != 0) {
        ++it;
        continue;
      }
      if (it->second > most_shown_alike) {
        const std::string field = key.substr(file.size() + 1);
        const std::size_t more = it->second - most_shown_alike;
        problems_.push_back({file, 0, field,
                             "and " + std::to_string(more) + " more records like " +
                                 (most_shown_alike == 1 ? "this" : "these"),
                             false, more});
      }
      it = alike_.erase(it);
    }
  }

  void note(std::string file, std::string text) {
    problems_.push_back({std::move(file), 0, "", std::move(text), true});
  }

  // The programs take the entry of exactly a file's name, else the one entry of that name in
  // other letter case; several such entries and none exact, they refuse.
  void check_names_in_directory() {
    std::set<std::string> present;
    std::error_code e;
    for (const auto& entry : stdfs::directory_iterator(directory_, e))
      present.insert(entry.path().filename().string());
    for (const game_file& file : known_files) {
      const std::string_view known = file.name;
      const bool exact = present.count(std::string(known)) != 0;
      std::vector<std::string> others;
      for (const std::string& name : present)
        if (name != known && same_ignoring_ascii_case(name, known)) others.push_back(name);
      for (const std::string& name : others) {
        if (exact)
          note(name, "the programs use " + std::string(known) +
                         " and leave this file of that name in other letter case alone");
        else if (others.size() == 1)
          note(name, "the programs use it as " + std::string(known) +
                         ", as the game does where letter case plays no part");
      }
      if (!exact && others.size() > 1) {
        std::string all;
        for (const std::string& name : others) all += (all.empty() ? "" : ", ") + name;
        ambiguous_.insert(std::string(known));
        report(std::string(known), 0, "",
               "several files of that name in other letter case (" + all +
                   "): the programs refuse them all");
      }
    }
    for (const std::string& name : present) check_scratch_file(name, present);
  }

  // Whether the data file `known` is there under its name in any letter case.
  static bool has(const std::set<std::string>& present, std::string_view known) {
    return std::any_of(present.begin(), present.end(),
                       [&](const std::string& n) { return same_ignoring_ascii_case(n, known); });
  }

  // What a stopped run or edit left behind, and what to do with it.
  void check_scratch_file(const std::string& name, const std::set<std::string>& present) {
    if (same_ignoring_ascii_case(name, "NEW.DAT")) {
      report(name, 0, "",
             "left behind by a maintenance run that stopped: it may hold the players that run "
             "kept; " +
                 std::string(has(present, "PLAYER.DAT")
                                 ? "PLAYER.DAT is there as it was, so delete it"
                                 : "PLAYER.DAT is missing, so rename it to PLAYER.DAT"));
    } else if (same_ignoring_ascii_case(name, "TEMP.DAT")) {
      std::string missing;
      for (const game_file& event : event_files)
        if (!has(present, event.name))
          missing += (missing.empty() ? "" : ", ") + std::string(event.name);
      report(name, 0, "",
             "left behind by a maintenance run that stopped: it may hold the records of an "
             "event file; " +
                 (missing.empty() ? std::string("every event file is there as it was, so delete it")
                                  : "see with vkdata dump --type which of the missing " + missing +
                                        " it holds and rename it to that name, else delete it"));
    } else if (same_ignoring_ascii_case(name, "VKBULL.TMP")) {
      report(name, 0, "",
             "left behind by a bulletin run that stopped: the bulletins are as they were, so "
             "delete it");
    } else if (constexpr std::string_view own = ".vkdata-new";
               name.size() > own.size() && name.ends_with(own)) {
      const std::string data = name.substr(0, name.size() - own.size());
      report(name, 0, "",
             "left behind by a vkdata edit that stopped: " +
                 (has(present, data) ? data + " is there as it was, so delete it"
                                     : data + " is missing, so rename it to " + data));
    }
  }

  // A file the run must rewrite that is write-protected ends the night at that file.
  void check_write_protection() {
    for (const game_file& file : rewritten_files) {
      const std::string name(file.name);
      platform::file_status st;
      if (ambiguous_.count(name) || fs_.status(name, &st)) continue;  // told elsewhere
      if (st.kind == platform::file_kind::regular && platform::write_protected(st))
        report(name, 0, "",
               "write-protected: the maintenance run cannot rewrite it and fails there");
    }
  }

  void check_settings() {
    const settings_file settings = read_settings(fs_);
    if (!settings.values) {
      report("VKGAME.DAT", 0, "", "the maintenance run rejects it: " + settings.rejected);
      return;
    }
    max_days_ = settings.values->max_days;
    for (std::size_t i = 0; i < setting_names.size(); ++i) {
      const std::int16_t value = setting_value(*settings.values, i);
      if (!reads_as_written(settings.written[i], value))
        report("VKGAME.DAT", 0, std::string(setting_names[i]),
               settings.written[i] + " reads as " + std::to_string(value) +
                   ": a value is kept in 16 bits, from -32768 to 32767");
    }
    if (*max_days_ <= 0)
      report("VKGAME.DAT", 0, "max_days",
             std::to_string(*max_days_) +
                 ": the maintenance run drops every player who has not played since the last "
                 "run, and every challenge, winning, bet and message of an age above it");
  }

  // Reads the file's records one at a time, each handed to `each` with its number from 1
  // after its texts are checked. False when the file cannot be read (reported unless it is
  // missing and `missing_is_fine`).
  template <typename each_record>
  bool read(const record_type& type, bool missing_is_fine, each_record each) {
    const std::string name(type.file_name);
    std::unique_ptr<platform::file> probe;
    if (const std::error_code e = fs_.open(name, platform::open_mode::read, &probe)) {
      if (ambiguous_.count(name)) {
        // told above
      } else if (e == std::errc::no_such_file_or_directory) {
        if (!missing_is_fine)
          report(name, 0, "", "missing: the maintenance run stops at its first read of it");
      } else {
        report(name, 0, "", "cannot be read: " + e.message());
      }
      return false;
    }
    (void)probe->close();
    try {
      file_reader reader(fs_, name, name);
      for (std::size_t number = 1;; ++number) {
        const std::string_view image = reader.read(type.size);
        if (image.size() < type.size) {
          if (!image.empty())
            report(name, number, "",
                   "a partial record of " + std::to_string(image.size()) + " bytes (a record is " +
                       std::to_string(type.size) +
                       "): the programs ignore it and the next rewrite drops it");
          break;
        }
        check_texts(type, image, number);
        each(image, number);
      }
    } catch (const tool_failure& failure) {
      report(name, 0, "", failure.message);
      sum_up(name);
      return false;
    }
    sum_up(name);
    return true;
  }

  void check_texts(const record_type& type, std::string_view image, std::size_t number) {
    const std::string_view file = type.file_name;
    for (const field& f : type.fields) {
      if (f.type != field_type::text) continue;
      for (std::size_t e = 0; e < f.count; ++e) {
        if (has_terminator(f, image, e)) continue;
        std::string name(f.name);
        if (f.count > 1) name += "[" + std::to_string(e) + "]";
        report_record(file, number, name, [&] {
          return "no terminator: the text runs to the end of its " + std::to_string(f.width) +
                 " bytes";
        });
      }
      if (std::find(std::begin(name_fields), std::end(name_fields), f.name) ==
          std::end(name_fields))
        continue;
      const std::string_view text = text_bytes(f, image);
      const auto control = std::find_if(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
      });
      if (control != text.end()) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", unsigned(static_cast<unsigned char>(*control)));
        report_record(file, number, f.name, [&] {
          return "control byte " + std::string(byte) + " in the name " + quoted(text);
        });
      }
    }
  }

  void check_player_file() {
    const record_type& type = record_types()[0];
    const field& number = *find_field(type, "number");
    const field& pc_name = *find_field(type, "pc_name");
    const field& class_code = *find_field(type, "class");
    const field& last_on = *find_field(type, "last_on");
    std::size_t players = 0, dropped = 0;
    std::string dropped_names;
    const bool read_through = read(type, false, [&](std::string_view image, std::size_t k) {
      ++players;
      const std::int64_t value = integer_value(number, image);
      if (value != std::int64_t(k))
        report_record("PLAYER.DAT", k, "number", [&] {
          return std::to_string(value) + ", but the record is number " + std::to_string(k);
        });
      const std::string_view name = text_bytes(pc_name, image);
      if (name.size() > longest_name)
        report_record("PLAYER.DAT", k, "pc_name", [&] {
          return std::to_string(name.size()) + " characters, more than " +
                 std::to_string(longest_name) +
                 ": it can never match a challenge and is cut in the bulletin";
        });
      note_display_code(k, name);
      const std::int64_t code = integer_value(class_code, image);
      if (class_name(code).empty())
        report_record("PLAYER.DAT", k, "class", [&] {
          return std::to_string(code) +
                 " is no class of the game (1 Warrior, 2 Cleric, 3 Wizard): the bulletin shows "
                 "none";
        });
      if (max_days_ && will_be_dropped(std::int16_t(integer_value(last_on, image)), *max_days_)) {
        if (++dropped <= most_dropped_shown)
          dropped_names += (dropped_names.empty() ? "" : ", ") + quoted(name);
      }
      fold_into(name, &folded_);
      if (!player_names_.count(folded_)) player_names_.insert(folded_);
    });
    if (!read_through) return;
    players_known_ = true;
    players_ = players;
    dropped_ = dropped;
    if (players == 0) {
      report("PLAYER.DAT", 0, "",
             "empty: the maintenance run finds no player to keep and deletes it");
      return;
    }
    if (dropped == 0) return;
    std::string text = "tonight's maintenance run drops " + std::to_string(dropped) + " of " +
                       std::to_string(players) + (players == 1 ? " player" : " players");
    text += dropped == players ? " (all, and deletes PLAYER.DAT): " : ": ";
    text += dropped_names;
    if (dropped > most_dropped_shown)
      text += " and " + std::to_string(dropped - most_dropped_shown) +
              " more (vkdata preview names them all)";
    note("PLAYER.DAT", text);
  }

  // A directory the run can make no file in ends the night at its first new file, NEW.DAT
  // (or at PLAYER.DAT, on a read-only file system).
  void check_directory_writable() {
    if (const std::error_code e = why_no_file_can_be_made(directory_))
      report("the game directory", 0, "",
             "cannot be written in (" + e.message() +
                 "): tonight's maintenance run fails at its first change there; " +
                 to_let_the_run_write(e));
  }

  // A write-protected VKYLOG.DAT is not deleted, so the run cannot turn VKLOG.DAT into it,
  // and says nothing.
  void check_old_log() {
    platform::file_status st;
    if (ambiguous_.count("VKYLOG.DAT") || fs_.status("VKYLOG.DAT", &st)) return;
    if (st.kind == platform::file_kind::regular && platform::write_protected(st))
      report("VKYLOG.DAT", 0, "",
             "write-protected: the maintenance run cannot delete it, so VKLOG.DAT is not turned "
             "into yesterday's log and nothing says so; " +
                 to_make_writable("VKYLOG.DAT"));
  }

  // Without players, every night fails.
  void check_players_left() {
    if (ambiguous_.count("PLAYER.DAT")) return;
    platform::file_status st;
    if (fs_.status("PLAYER.DAT", &st) == std::errc::no_such_file_or_directory) {
      if (!fs_.status("NEW.DAT", &st)) return;  // told with NEW.DAT: it may hold them
      note("PLAYER.DAT", std::string("the game has no players: every night ") + no_player_left +
                             "; " + to_get_players_back);
    } else if (players_known_ && dropped_ == players_) {
      note("PLAYER.DAT",
           std::string("no player is left after tonight's maintenance run: every later night ") +
               no_player_left + "; " + to_keep_the_players);
    }
  }

  // A name that a BBS would read as one of its display codes, as the bulletins take it (cut
  // to the name column, control bytes as "?"): the first such code, in the note.
  void note_display_code(std::size_t k, std::string_view name) {
    std::string shown(name.substr(0, longest_name));
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
    std::size_t at = 0;
    while (at < shown.size() && !opens_display_code(shown, at)) ++at;
    if (at == shown.size() || ++coded_names_ > most_shown_alike) return;
    // An @-code runs to its closing "@"; the others are their lead-in and two characters.
    std::size_t end = shown[at] == '@' ? shown.find('@', at + 1) : std::string::npos;
    end = end == std::string::npos ? std::min(shown.size(), at + 3) : end + 1;
    const std::string code = shown.substr(at, end - at);
    problems_.push_back(
        {"PLAYER.DAT", k, "pc_name",
         "the name " + quoted(name) + " holds " + quoted(std::string_view(code)) +
             ", a display code of BBS " +
             (code[0] == '@' ? "packages with @-codes (the bulletins show it inert)"
                             : "packages with pipe or MCI codes (VKBULL.ANS and VKBULL.MSG show "
                               "it as it is; VKBULL.ASC and VKBULL.UTF8ANS of vkdata publish "
                               "inert)") +
             "; rename it with: vkdata set PLAYER.DAT " + std::to_string(k) +
             " pc_name='NEW NAME' (and the er or ee of its challenges)",
         true});
  }

  // As the player pass counts a day away and drops who has been away too long.
  static bool will_be_dropped(std::int16_t last_on, std::int16_t max_days) {
    return maint::is_dropped(maint::advance_last_on(last_on), max_days);
  }

  // The name in upper case, as the programs match names, in *folded.
  static void fold_into(std::string_view name, std::string* folded) {
    folded->assign(name);
    for (char& c : *folded) c = ascii_upper(c);
  }

  void check_event_file(const record_type& type) {
    const field& age = *find_field(type, "age");
    const bool challenges = type.name == "challenge";
    read(type, true, [&](std::string_view image, std::size_t k) {
      const std::int64_t a = integer_value(age, image);
      if (max_days_ && a > *max_days_)
        report_record(type.file_name, k, "age", [&] {
          return std::to_string(a) + ", above max_days " + std::to_string(*max_days_) +
                 ": the next maintenance run drops it";
        });
      if (!challenges || !players_known_) return;
      for (const std::string_view side : {"er", "ee"}) {
        const std::string_view name = text_bytes(*find_field(type, side), image);
        fold_into(name, &folded_);
        if (!player_names_.count(folded_))
          report_record(type.file_name, k, side,
                        [&] { return quoted(name) + " names no player of PLAYER.DAT"; });
      }
    });
  }

  platform::file_system& fs_;
  std::string directory_;  // where fs_ is, for listing its names
  std::vector<problem> problems_;
  std::set<std::string> ambiguous_;  // names the programs refuse: several in other case
  std::optional<std::int16_t> max_days_;
  std::set<std::string> player_names_;                     // in upper case, each once
  std::map<std::string, std::size_t, std::less<>> alike_;  // problems so far of a file and field
  std::string key_, folded_;                               // reused for every lookup
  bool players_known_ = false;
  std::size_t players_ = 0, dropped_ = 0;  // in PLAYER.DAT, and dropped tonight
  std::size_t coded_names_ = 0;  // names holding a display code, noted up to most_shown_alike
};

}  // namespace

std::string describe(const problem& p) {
  std::string line = p.file;
  if (p.record) line += ": record " + std::to_string(p.record);
  if (!p.field.empty()) line += ": " + p.field;
  if (p.note) line += ": note";
  return line + ": " + p.text;
}

std::vector<problem> check_game_directory(platform::file_system& fs, const std::string& directory) {
  return checker(fs, directory).run();
}

std::error_code why_no_file_can_be_made([[maybe_unused]] const std::string& directory) {
#ifdef _WIN32
  return {};
#else
  // As the system decides for the one who runs this, root included: write and search.
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const int e = errno;
  return e == ENOENT || e == ENOTDIR ? std::error_code{}
                                     : std::error_code(e, std::generic_category());
#endif
}

std::string to_let_the_run_write(const std::error_code& why) {
  if (why == std::errc::read_only_file_system)
    return "mount its file system read-write, or move the game to one that is";
  if (why == std::errc::operation_not_permitted) return "clear its immutable attribute (chattr -i)";
  return "let the user who runs the night write there (chmod u+w, or chown the directory to that "
         "user)";
}

std::string to_make_writable(const std::string& name) {
#ifdef _WIN32
  return "clear its read-only attribute (attrib -r " + name + ")";
#else
  return "make it writable (chmod u+w " + name + ")";
#endif
}

}  // namespace vk::data
