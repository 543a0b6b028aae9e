// The night's maintenance run, made by VKMAINT's own code over a copy-on-write view of the
// game directory, and what it would do, read from the files as it leaves them in the view.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "common/overlay_file_system.hpp"
#include "cp437.hpp"
#include "data_file.hpp"
#include "failure.hpp"
#include "night_journal.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "tool_failure.hpp"
#include "vkbull/vkbull.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {
namespace {

// The ranking's rows shown.
constexpr std::size_t shown_rows = 10;

// The file `name` of `fs`, or nothing where there is none; empty where it cannot be opened
// (the run tells why). Fails (tool_failure) when it cannot be read.
std::optional<std::string> read_if_there(platform::file_system& fs, const std::string& name) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(name, platform::open_mode::read, &f)) {
    if (e == std::errc::no_such_file_or_directory) return std::nullopt;
    return std::string();  // unreadable: the run tells why
  }
  std::string content;
  std::vector<unsigned char> chunk(platform::large_transfer);
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) fail("cannot read " + fs.name_on_disk(name) + ": " + got.error.message());
    content.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    if (got.got < chunk.size()) break;
  }
  return content;
}

using image = std::span<const unsigned char>;

std::vector<image> whole_records(const std::optional<std::string>& file, std::size_t size) {
  std::vector<image> records;
  if (!file) return records;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file->data());
  for (std::size_t at = 0; at + size <= file->size(); at += size)
    records.emplace_back(bytes + at, size);
  return records;
}

// The whole records of the file `name`, one at a time, read a large transfer at a time.
class record_stream {
 public:
  record_stream(platform::file_system& fs, const std::string& name, std::size_t size)
      : fs_(fs), name_(name), size_(size) {
    if (fs.open(name, platform::open_mode::read, &file_)) file_.reset();
    if (file_) reader_.emplace(*file_, size);
  }
  bool there() const { return file_ != nullptr; }

  // The next whole record, or nothing once the file has ended. Fails (tool_failure) when the
  // file cannot be read.
  std::optional<image> next() {
    if (!reader_) return std::nullopt;
    if (records_.empty()) {
      std::span<unsigned char> read;
      const record_read r = reader_->next(&read);
      if (r == record_read::error)
        fail("cannot read " + fs_.name_on_disk(name_) + ": " + reader_->error().message());
      if (r == record_read::end) return std::nullopt;
      records_ = read;
    }
    const image record = records_.first(size_);
    records_ = records_.subspan(size_);
    return record;
  }

 private:
  platform::file_system& fs_;
  std::string name_;
  std::size_t size_;
  std::unique_ptr<platform::file> file_;
  std::optional<record_reader> reader_;
  std::span<const unsigned char> records_;
};

// The whole records of the file `name`, counted from its size; nothing where it cannot be
// opened.
std::optional<std::size_t> records_in(platform::file_system& fs, const std::string& name,
                                      std::size_t size) {
  std::unique_ptr<platform::file> f;  // opened, so that a link tells the size of its file
  platform::file_status st;
  if (fs.open(name, platform::open_mode::read, &f) || f->status(&st)) return std::nullopt;
  return std::size_t(st.size / size);
}

// Whether `after` is the player `before` after the night: every byte the same but those the
// night changes.
bool same_player(image before, image after) {
  using namespace player_fields;
  const std::pair<std::size_t, std::size_t> changed[] = {{number.offset, number.width},
                                                         {vials.offset, vials.width},
                                                         {last_on.offset, last_on.width},
                                                         {make_vial.offset, make_vial.width}};
  std::size_t at = 0;
  for (const auto& [offset, width] : changed) {
    if (!std::equal(before.begin() + std::ptrdiff_t(at), before.begin() + std::ptrdiff_t(offset),
                    after.begin() + std::ptrdiff_t(at)))
      return false;
    at = offset + width;
  }
  return std::equal(before.begin() + std::ptrdiff_t(at), before.end(),
                    after.begin() + std::ptrdiff_t(at));
}

std::string shown(std::string_view name) {
  return cp437_to_printable(name);
}

// The view, and the challenge file as the run's withdrawals leave it: they are made in place,
// and the aging then puts a new file in its place or deletes it.
class withdrawals_kept final : public platform::file_system {
 public:
  explicit withdrawals_kept(platform::file_system& view) : view_(view) {}

  // The challenge file as the withdrawals left it, or nothing where there was none.
  std::optional<std::string> marked() {
    return kept_ ? *kept_ : read_if_there(view_, challenge_file);
  }

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    return view_.open(name, mode, result);
  }
  std::error_code remove(const std::string& name) override {
    keep(name);
    return view_.remove(name);
  }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    return view_.rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    keep(to);
    return view_.rename_replace(from, to);
  }
  std::error_code sync_directory() override { return view_.sync_directory(); }
  std::error_code status(const std::string& name, platform::file_status* result) override {
    return view_.status(name, result);
  }
  std::error_code lock(std::chrono::milliseconds wait) override { return view_.lock(wait); }
  std::error_code list(std::vector<std::string>* result) override { return view_.list(result); }
  std::string name_on_disk(const std::string& name) override { return view_.name_on_disk(name); }

 private:
  static constexpr const char* challenge_file = "VKCHAL.DAT";
  void keep(const std::string& name) {
    if (!kept_ && same_ignoring_ascii_case(name, challenge_file))
      kept_ = read_if_there(view_, challenge_file);
  }

  platform::file_system& view_;
  std::optional<std::optional<std::string>> kept_;
};

void show_settings(platform::file_system& fs, std::ostream& out) {
  try {
    const maint::game_settings s = maint::get_game_data(fs);
    out << "settings: sessions_per_day=" << s.sessions_per_day
        << " time_per_session=" << s.time_per_session << " max_days=" << s.max_days << '\n';
  } catch (const run_failure& failure) {
    out << "settings: unreadable (" << one_line(failure.reason) << ")\n";
  }
}

struct event_file {
  const char* name;
  std::size_t size;
};
constexpr event_file event_files[] = {{"VKCHAL.DAT", chal_rec},
                                      {"VKWIN.DAT", win_rec},
                                      {"VKBET.DAT", bet_rec},
                                      {"VKMSG.DAT", mess_rec}};

std::string size_of(const std::optional<std::string>& file) {
  return std::to_string(file->size()) + (file->size() == 1 ? " byte" : " bytes");
}

void show_ranking(platform::file_system& fs, std::ostream& out) {
  std::optional<bull::ranking> table;
  try {
    table = bull::load_ranking(fs);
  } catch (const run_failure& failure) {
    out << "ranking afterwards: VKBULL would stop with " << one_line(failure.message) << "("
        << one_line(failure.reason) << ")\n";
    return;
  }
  if (!table) {
    out << "ranking afterwards: no players (VKBULL prints \"No players to process for "
           "bulletin.\")\n";
    return;
  }
  const std::size_t rows = std::min(table->size(), shown_rows);
  out << "ranking afterwards, as VKBULL.MSG shows it (" << rows << " of " << table->size()
      << (table->size() == 1 ? " row" : " rows") << "):\n";
  std::istringstream text(
      bull::msg_bulletin(bull::ranking(table->begin(), table->begin() + std::ptrdiff_t(rows))));
  for (std::string line; std::getline(text, line);) out << "| " << cp437_to_printable(line) << '\n';
}

}  // namespace

int preview_command(const std::string& directory, std::ostream& out) {
  std::error_code e;
  if (!std::filesystem::is_directory(directory, e)) fail(directory + " is not a directory");
  if (const std::string unfinished = unfinished_night_notice(directory); !unfinished.empty())
    out << unfinished << '\n';
  std::unique_ptr<platform::file_system> real;
  if (const std::error_code opened = platform::open_directory(directory, &real))
    fail("cannot open " + directory + ": " + opened.message());
  const std::unique_ptr<platform::file_system> view =
      platform::case_blind(std::make_unique<memory::overlay_file_system>(std::move(real)));
  platform::file_system& fs = *view;
  // The directory as it stays, for the files as they were before the night.
  const std::unique_ptr<platform::file_system> as_it_was = open_game_directory(directory);

  const std::optional<std::string> challenges_before = read_if_there(fs, "VKCHAL.DAT");
  const std::optional<std::string> log = read_if_there(fs, "VKLOG.DAT");
  const std::optional<std::string> old_log = read_if_there(fs, "VKYLOG.DAT");

  show_settings(fs, out);
  std::ostringstream lines, reason;
  withdrawals_kept watched(fs);
  const int status = maint::run_maintenance(watched, lines, reason);

  // Who stays: the players after the night are those before, in their order, less the dropped.
  using namespace player_fields;
  record_stream before(*as_it_was, "PLAYER.DAT", record);
  record_stream after(fs, "PLAYER.DAT", record);
  std::vector<std::string> dropped;
  std::size_t had = 0, kept = 0;
  std::optional<image> stays = after.next();
  while (const std::optional<image> pc = before.next()) {
    ++had;
    if (stays && same_player(*pc, *stays)) {
      if (get_field(*pc, vials) != get_field(*stays, vials))
        out << "vial: " << shown(get_text(*pc, pc_name)) << '\n';
      ++kept;
      stays = after.next();
      continue;
    }
    dropped.emplace_back(get_text(*pc, pc_name));
  }
  if (!before.there())
    out << "players: no PLAYER.DAT\n";
  else
    out << "players: " << had << " before, " << kept << " after, " << dropped.size()
        << " dropped\n";
  for (const std::string& name : dropped) out << "dropped: " << shown(name) << '\n';

  // The live challenges the run marked withdrawn, in place.
  const std::optional<std::string> marked = watched.marked();
  const std::vector<image> challenges = whole_records(challenges_before, chal_rec);
  const std::vector<image> marked_challenges = whole_records(marked, chal_rec);
  for (std::size_t i = 0; i < challenges.size() && i < marked_challenges.size(); ++i) {
    using namespace challenge_fields;
    if (get_field(challenges[i], age) < 0 || get_field(marked_challenges[i], age) != -1) continue;
    out << "withdrawn: " << shown(get_text(challenges[i], er)) << " vs "
        << shown(get_text(challenges[i], ee)) << '\n';
  }

  for (const event_file& f : event_files) {
    const std::string name = fs.name_on_disk(f.name);
    const std::optional<std::size_t> records = records_in(*as_it_was, f.name, f.size);
    if (!records) {
      out << name << ": none\n";
      continue;
    }
    const std::size_t left = records_in(fs, f.name, f.size).value_or(0);
    out << name << ": " << *records << " records, " << (*records - std::min(*records, left))
        << " expire, " << left << " survive\n";
  }

  const std::optional<std::string> log_after = read_if_there(fs, "VKLOG.DAT");
  const std::optional<std::string> old_log_after = read_if_there(fs, "VKYLOG.DAT");
  const std::string today = fs.name_on_disk("VKLOG.DAT");
  const std::string yesterday = fs.name_on_disk("VKYLOG.DAT");
  if (log && !log_after && old_log_after == log)
    out << "log: " << today << " (" << size_of(log) << ") becomes " << yesterday
        << (old_log ? " in the place of the old one (" + size_of(old_log) + ")" : std::string())
        << '\n';
  else if (!log)
    out << "log: no " << today << " to turn\n";
  else
    out << "log: " << today << " is not turned\n";

  out << (lines.str().empty() ? "VKMAINT prints nothing\n" : "VKMAINT prints:\n");
  std::istringstream printed(lines.str());
  for (std::string line; std::getline(printed, line);) out << "| " << line << '\n';
  out << "VKMAINT exits with status " << status << '\n';
  if (status != 0) {
    std::string why = reason.str();
    if (!why.empty() && why.back() == '\n') why.pop_back();
    out << "reason: " << why << '\n';
    out << "the figures above are the files as the failed run leaves them; VKBULL does not run\n";
    return status_problems;
  }
  show_ranking(fs, out);
  return status_ok;
}

}  // namespace vk::data
