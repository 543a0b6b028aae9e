#include "check.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "cp437.hpp"
#include "data_file.hpp"
#include "failure.hpp"
#include "record_fields.hpp"
#include "record_types.hpp"
#include "records.hpp"
#include "tool_failure.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {
namespace {

namespace stdfs = std::filesystem;

// The files the programs look for, in any letter case.
constexpr std::string_view known_names[] = {"VKGAME.DAT", "PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",
                                            "VKBET.DAT",  "VKMSG.DAT",  "VKLOG.DAT",  "VKYLOG.DAT",
                                            "NEW.DAT",    "TEMP.DAT"};

// The fields that hold a character's name.
constexpr std::string_view name_fields[] = {"bbs_name", "pc_name", "er",  "ee",
                                            "better",   "name",    "from"};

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
    check_player_file();
    for (const record_type& type : record_types().subspan(1)) check_event_file(type);
    return std::move(problems_);
  }

 private:
  void report(std::string file, std::size_t record, std::string field, std::string text) {
    problems_.push_back({std::move(file), record, std::move(field), std::move(text)});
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
    for (const std::string_view known : known_names) {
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
    for (const std::string& name : present) {
      if (same_ignoring_ascii_case(name, "NEW.DAT"))
        report(name, 0, "",
               "left behind by a maintenance run that stopped: it may hold the players that run "
               "kept");
      if (same_ignoring_ascii_case(name, "TEMP.DAT"))
        report(name, 0, "",
               "left behind by a maintenance run that stopped: it may hold the records of an "
               "event file");
    }
  }

  void check_settings() {
    try {
      max_days_ = maint::get_game_data(fs_).max_days;
    } catch (const run_failure& failure) {
      std::string line = failure.message;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      report("VKGAME.DAT", 0, "", "the maintenance run rejects it: " + line);
    }
  }

  // The file's records, or nothing when it cannot be read (reported unless it is missing
  // and `missing_is_fine`).
  std::optional<record_file> read(const record_type& type, bool missing_is_fine) {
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
      return std::nullopt;
    }
    (void)probe->close();
    record_file file{&type, {}};
    try {
      file.bytes = read_whole_file(fs_, name, name);
    } catch (const tool_failure& failure) {
      report(name, 0, "", failure.message);
      return std::nullopt;
    }
    if (!file.tail().empty()) {
      report(name, file.whole_records() + 1, "",
             "a partial record of " + std::to_string(file.tail().size()) + " bytes (a record is " +
                 std::to_string(type.size) +
                 "): the programs ignore it and the next rewrite drops it");
    }
    for (std::size_t k = 0; k < file.whole_records(); ++k) check_texts(type, file.record(k), k + 1);
    return file;
  }

  void check_texts(const record_type& type, std::string_view image, std::size_t number) {
    const std::string file(type.file_name);
    for (const field& f : type.fields) {
      if (f.type != field_type::text) continue;
      for (std::size_t e = 0; e < f.count; ++e) {
        std::string name(f.name);
        if (f.count > 1) name += "[" + std::to_string(e) + "]";
        if (!has_terminator(f, image, e))
          report(file, number, name,
                 "no terminator: the text runs to the end of its " + std::to_string(f.width) +
                     " bytes");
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
        report(file, number, std::string(f.name),
               "control byte " + std::string(byte) + " in the name " + quoted(text));
      }
    }
  }

  void check_player_file() {
    const std::optional<record_file> file = read(record_types()[0], false);
    if (!file) return;
    for (std::size_t k = 0; k < file->whole_records(); ++k) {
      const std::string_view image = file->record(k);
      const field& number = *find_field(*file->type, "number");
      const std::int64_t value = integer_value(number, image);
      if (value != std::int64_t(k + 1))
        report("PLAYER.DAT", k + 1, "number",
               std::to_string(value) + ", but the record is number " + std::to_string(k + 1));
      const std::string_view name = text_bytes(*find_field(*file->type, "pc_name"), image);
      if (name.size() > longest_name)
        report("PLAYER.DAT", k + 1, "pc_name",
               std::to_string(name.size()) + " characters, more than " +
                   std::to_string(longest_name) +
                   ": it can never match a challenge and is cut in the bulletin");
      player_names_.emplace_back(name);
    }
    players_known_ = true;
  }

  void check_event_file(const record_type& type) {
    const std::optional<record_file> file = read(type, true);
    if (!file) return;
    const field& age = *find_field(type, "age");
    const bool challenges = type.name == "challenge";
    for (std::size_t k = 0; k < file->whole_records(); ++k) {
      const std::string_view image = file->record(k);
      const std::int64_t a = integer_value(age, image);
      if (max_days_ && a > *max_days_)
        report(std::string(type.file_name), k + 1, "age",
               std::to_string(a) + ", above max_days " + std::to_string(*max_days_) +
                   ": the next maintenance run drops it");
      if (!challenges || !players_known_) continue;
      for (const std::string_view side : {"er", "ee"}) {
        const std::string_view name = text_bytes(*find_field(type, side), image);
        const bool known =
            std::any_of(player_names_.begin(), player_names_.end(),
                        [&](const std::string& p) { return same_ignoring_ascii_case(p, name); });
        if (!known)
          report(std::string(type.file_name), k + 1, std::string(side),
                 quoted(name) + " names no player of PLAYER.DAT");
      }
    }
  }

  platform::file_system& fs_;
  std::string directory_;  // where fs_ is, for listing its names
  std::vector<problem> problems_;
  std::set<std::string> ambiguous_;  // names the programs refuse: several in other case
  std::optional<std::int16_t> max_days_;
  std::vector<std::string> player_names_;
  bool players_known_ = false;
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

}  // namespace vk::data
