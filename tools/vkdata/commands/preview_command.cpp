// The night's maintenance run, made by VKMAINT's own code over a copy-on-write view of the
// game directory, and what it would do, read from the files as it leaves them in the view.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.hpp"
#include "commands/options.hpp"
#include "commands/overlay_file_system.hpp"
#include "failure.hpp"
#include "game_files.hpp"
#include "lib/check.hpp"
#include "lib/cp437.hpp"
#include "lib/data_file.hpp"
#include "lib/night_journal.hpp"
#include "lib/tool_failure.hpp"
#include "platform/kit/forwarding_file_system.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkbull/vkbull.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {
namespace {

// The ranking's rows shown.
constexpr std::size_t shown_rows = 10;

using image = std::span<const unsigned char>;

// The bytes of the file `name`, a large transfer at a time: none where it cannot be opened.
class byte_stream {
 public:
  byte_stream(platform::file_system& fs, const std::string& name)
      : fs_(fs), name_(name), chunk_(platform::large_transfer) {
    const std::error_code e = fs.open(name, platform::open_mode::read, &file_);
    there_ = e != std::errc::no_such_file_or_directory;
    if (e) file_.reset();
  }
  // Whether there is a file of the name, whether it opens or not.
  bool there() const { return there_; }

  // The next bytes; fewer than a large transfer only where the file ends. Fails
  // (tool_failure) when the file cannot be read.
  std::span<const unsigned char> next() {
    if (!file_) return {};
    const platform::read_result got = file_->read(chunk_);
    if (got.error) fail("cannot read " + fs_.name_on_disk(name_) + ": " + got.error.message());
    if (got.got < chunk_.size()) file_.reset();
    return std::span<const unsigned char>(chunk_).first(got.got);
  }

 private:
  platform::file_system& fs_;
  std::string name_;
  std::unique_ptr<platform::file> file_;
  std::vector<unsigned char> chunk_;
  bool there_ = false;
};

// The bytes in the file `name`, or nothing where there is none (0 where it cannot be opened).
std::optional<std::uint64_t> bytes_in(platform::file_system& fs, const std::string& name) {
  byte_stream file(fs, name);
  if (!file.there()) return std::nullopt;
  std::uint64_t bytes = 0;
  for (std::size_t got = platform::large_transfer; got == platform::large_transfer;) {
    got = file.next().size();
    bytes += got;
  }
  return bytes;
}

// Whether the file `a` of `fs_a` and `b` of `fs_b` are both there and hold the same bytes.
bool same_bytes(platform::file_system& fs_a, const std::string& a, platform::file_system& fs_b,
                const std::string& b) {
  byte_stream one(fs_a, a), other(fs_b, b);
  if (!one.there() || !other.there()) return false;
  for (;;) {
    const std::span<const unsigned char> x = one.next(), y = other.next();
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
    if (x.size() < platform::large_transfer) return true;
  }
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

// The players after the night, one whole record at a time, set against those before: who
// stays, who gets a vial, who is dropped, and the records that can be in the ranking.
class night_players {
 public:
  // The players before the night are those of PLAYER.DAT in `before`.
  explicit night_players(platform::file_system& before)
      : before_fs_(before), before_(before, "PLAYER.DAT", record) {}

  // The next player after the night: the players before are those after, in their order,
  // less the dropped.
  void after(image pc) {
    rank(pc);
    if (before_ended_) return;
    while (const std::optional<image> was = before_.next()) {
      const bool same = same_player(*was, pc);
      stays_.push_back(same);
      vial_.push_back(same &&
                      get_field(*was, player_fields::vials) != get_field(pc, player_fields::vials));
      if (same) return;
    }
    before_ended_ = true;
  }

  // There are no more players after the night: the rest of those before are dropped.
  void finish() {
    while (before_.next()) {
      stays_.push_back(false);
      vial_.push_back(false);
    }
    before_ended_ = true;
  }

  bool had_players_file() const { return before_.there(); }

  // Each player who gets a vial, how many stay, each player dropped: the names are read from
  // the player file once more, so that no more than two bits a player are held.
  void show(std::ostream& out) {
    show_each(out, vial_, true, "vial: ");
    if (!before_.there()) {
      out << "players: no PLAYER.DAT\n";
      return;
    }
    const auto kept = std::size_t(std::count(stays_.begin(), stays_.end(), true));
    out << "players: " << stays_.size() << " before, " << kept << " after, " << stays_.size() - kept
        << " dropped\n";
    show_each(out, stays_, false, "dropped: ");
  }

  // The records of the best players after the night, in their order: VKBULL ranks them as it
  // ranks the whole file, since every other player ranks below them all.
  std::string best_records() {
    keep_best();
    std::sort(best_.begin(), best_.end(),
              [](const ranked& a, const ranked& b) { return a.position < b.position; });
    std::string records;
    for (const ranked& r : best_) records += r.image;
    return records;
  }

 private:
  // The name of each player before whose mark in `marks` is `mark`, after `prefix`.
  void show_each(std::ostream& out, const std::vector<bool>& marks, bool mark, const char* prefix) {
    if (std::find(marks.begin(), marks.end(), mark) == marks.end()) return;
    record_stream again(before_fs_, "PLAYER.DAT", record);
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const std::optional<image> pc = again.next();
      if (!pc) break;
      if (marks[i] == mark) out << prefix << shown(get_text(*pc, player_fields::pc_name)) << '\n';
    }
  }

  // A player as VKBULL ranks them: by level, experience and rooms won, each highest first,
  // then by their place in the file.
  struct ranked {
    std::int16_t level;
    std::uint32_t experience, rooms_won;
    std::uint64_t position;
    std::string image;
    bool before(const ranked& other) const {
      if (level != other.level) return level > other.level;
      if (experience != other.experience) return experience > other.experience;
      if (rooms_won != other.rooms_won) return rooms_won > other.rooms_won;
      return position < other.position;
    }
  };

  void rank(image pc) {
    using namespace player_fields;
    ranked r{
        get_field(pc, level), get_field(pc, experience), get_field(pc, rooms_won), position_++, {}};
    // A later player equal to the worst of a full table ranks below it.
    if (full_ && !r.before(best_[bull::max_rows - 1])) return;
    r.image.assign(reinterpret_cast<const char*>(pc.data()), pc.size());
    best_.push_back(std::move(r));
    if (best_.size() == 4 * bull::max_rows) keep_best();
  }

  // Only the best max_rows stay, the worst of them last.
  void keep_best() {
    if (best_.size() < bull::max_rows) return;
    const auto worst = best_.begin() + std::ptrdiff_t(bull::max_rows - 1);
    std::nth_element(best_.begin(), worst, best_.end(),
                     [](const ranked& a, const ranked& b) { return a.before(b); });
    best_.resize(bull::max_rows);
    full_ = true;
  }

  platform::file_system& before_fs_;
  record_stream before_;
  bool before_ended_ = false;
  std::vector<bool> stays_, vial_;  // of each player before
  std::vector<ranked> best_;
  bool full_ = false;  // best_ held max_rows players once
  std::uint64_t position_ = 0;
};

// Takes the new player file as the run writes it to NEW.DAT, in the place of its bytes.
class players_sink final : public memory::sink {
 public:
  explicit players_sink(platform::file_system& before) : players_(before) {}

  std::error_code write(std::uint64_t offset, std::span<const unsigned char> bytes) override {
    // The run writes its scratch files from start to end.
    if (offset != written_) return std::make_error_code(std::errc::operation_not_supported);
    written_ += bytes.size();
    if (failure_) return {};
    try {
      while (!bytes.empty()) {
        if (partial_.empty() && bytes.size() >= record) {
          players_.after(bytes.first(record));
          bytes = bytes.subspan(record);
          continue;
        }
        const std::size_t take = std::min(record - partial_.size(), bytes.size());
        partial_.insert(partial_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(take));
        bytes = bytes.subspan(take);
        if (partial_.size() == record) {
          players_.after(partial_);
          partial_.clear();
        }
      }
    } catch (const tool_failure& failure) {
      failure_ = failure;  // told once the run has ended
    }
    return {};
  }

  // The players, the file written whole. Fails (tool_failure) where the players before could
  // not be read.
  night_players& players() {
    if (failure_) throw *failure_;
    return players_;
  }

 private:
  night_players players_;
  std::uint64_t written_ = 0;
  std::vector<unsigned char> partial_;  // a record a write cut short
  std::optional<tool_failure> failure_;
};

// Keeps nothing of what is written: the view keeps the size.
class counted final : public memory::sink {
 public:
  std::error_code write(std::uint64_t, std::span<const unsigned char>) override { return {}; }
};

// The view, and the live challenges the run's withdrawals mark in the challenge file: they are
// made in place, and the aging then puts a new file in its place or deletes it.
class withdrawals_kept final : public platform::forwarding_file_system {
 public:
  withdrawals_kept(platform::file_system& view, platform::file_system& as_it_was)
      : forwarding_file_system(view), view_(view), as_it_was_(as_it_was) {}

  // Each live challenge withdrawn, as "withdrawn: CHALLENGER vs CHALLENGED".
  void show(std::ostream& out) {
    if (!withdrawn_) withdrawn_ = withdrawn_now();
    if (std::find(withdrawn_->begin(), withdrawn_->end(), true) == withdrawn_->end()) return;
    using namespace challenge_fields;
    record_stream again(as_it_was_, std::string(challenge_file.name), challenge_file.record_size);
    for (std::size_t i = 0; i < withdrawn_->size(); ++i) {
      const std::optional<image> was = again.next();
      if (!was) break;
      if ((*withdrawn_)[i])
        out << "withdrawn: " << shown(get_text(*was, er)) << " vs " << shown(get_text(*was, ee))
            << '\n';
    }
  }

  std::error_code remove(const std::string& name) override {
    keep(name);
    return forwarding_file_system::remove(name);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    keep(to);
    return forwarding_file_system::rename_replace(from, to);
  }

 private:
  void keep(const std::string& name) {
    if (!withdrawn_ && same_ignoring_ascii_case(name, challenge_file.name))
      withdrawn_ = withdrawn_now();
  }

  // Which challenges, live before the night, the view's file now marks withdrawn.
  std::vector<bool> withdrawn_now() {
    using namespace challenge_fields;
    std::vector<bool> marks;
    const std::string name(challenge_file.name);
    record_stream before(as_it_was_, name, challenge_file.record_size);
    record_stream marked(view_, name, challenge_file.record_size);
    for (;;) {
      const std::optional<image> was = before.next();
      const std::optional<image> is = marked.next();
      if (!was || !is) break;
      marks.push_back(get_field(*was, age) >= 0 && get_field(*is, age) == -1);
    }
    return marks;
  }

  platform::file_system& view_;
  platform::file_system& as_it_was_;
  std::optional<std::vector<bool>> withdrawn_;  // of each challenge before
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

std::string size_of(std::uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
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

// What tonight's run meets that a sysop is to set right, each in one line: a directory it can
// make no file in (`refused`, why), an old log it cannot delete, no players.
std::vector<std::string> what_to_do_before(platform::file_system& fs,
                                           const std::error_code& refused) {
  std::vector<std::string> lines;
  if (refused)
    lines.push_back(
        "the game directory cannot be written in (" + refused.message() +
        "), so the run fails at its first change there: " + to_let_the_run_write(refused));
  platform::file_status st;
  if (!fs.status("VKYLOG.DAT", &st) && st.kind == platform::file_kind::regular &&
      platform::write_protected(st)) {
    const std::string name = fs.name_on_disk("VKYLOG.DAT");
    lines.push_back(
        name + " is write-protected: the run cannot delete it, so " + fs.name_on_disk("VKLOG.DAT") +
        " is not turned into yesterday's log and nothing says so; " + to_make_writable(name));
  }
  // Without PLAYER.DAT, a NEW.DAT left behind may hold the players (vkdata check tells).
  if (fs.status("PLAYER.DAT", &st) == std::errc::no_such_file_or_directory &&
      fs.status("NEW.DAT", &st) == std::errc::no_such_file_or_directory)
    lines.push_back(std::string("the game has no players (no PLAYER.DAT): every night ") +
                    no_player_left + "; " + to_get_players_back);
  return lines;
}

void show_to_do(const std::vector<std::string>& lines, std::ostream& out) {
  for (const std::string& line : lines) out << "to do: " << line << '\n';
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
  // The directory as it stays, for the files as they were before the night.
  const std::unique_ptr<platform::file_system> as_it_was = open_game_directory(directory);
  // The new player file goes to the players' summary and the event files' new copies are only
  // counted: the view holds no more than the challenge file the withdrawals change in place.
  players_sink* new_players = nullptr;
  auto sinks = [&](const std::string& name) -> std::unique_ptr<memory::sink> {
    if (same_ignoring_ascii_case(name, "TEMP.DAT")) return std::make_unique<counted>();
    if (!same_ignoring_ascii_case(name, "NEW.DAT")) return nullptr;
    auto made = std::make_unique<players_sink>(*as_it_was);
    new_players = made.get();
    return made;
  };
  // The directory refuses in the view what it would refuse the run.
  memory::directory_refusals refused;
  refused.entries = why_no_file_can_be_made(directory);
  if (refused.entries == std::errc::read_only_file_system) refused.writes = refused.entries;
  auto overlay = std::make_unique<memory::overlay_file_system>(std::move(real), sinks, refused);
  const memory::overlay_file_system& in_memory = *overlay;
  const std::unique_ptr<platform::file_system> view = platform::case_blind(std::move(overlay));
  platform::file_system& fs = *view;

  const std::optional<std::uint64_t> log = bytes_in(fs, "VKLOG.DAT");
  const std::optional<std::uint64_t> old_log = bytes_in(fs, "VKYLOG.DAT");
  const std::vector<std::string> to_do = what_to_do_before(fs, refused.entries);

  show_settings(fs, out);
  std::ostringstream lines, reason;
  withdrawals_kept watched(fs, *as_it_was);
  const int status = maint::run_maintenance(watched, lines, reason);

  // Who stays: the new player file where the run put one in place, else the player file as
  // the view has it.
  auto* const made = dynamic_cast<players_sink*>(in_memory.sink_of(fs.name_on_disk("PLAYER.DAT")));
  std::optional<night_players> read_again;
  if (!made) {
    read_again.emplace(*as_it_was);
    record_stream after(fs, "PLAYER.DAT", record);
    while (const std::optional<image> pc = after.next()) read_again->after(*pc);
  }
  night_players& players = made ? made->players() : *read_again;
  players.finish();
  players.show(out);
  // The live challenges the run marked withdrawn, in place.
  watched.show(out);

  for (const game_file& f : event_files) {
    const std::string name = fs.name_on_disk(std::string(f.name));
    const std::optional<std::size_t> records =
        records_in(*as_it_was, std::string(f.name), f.record_size);
    if (!records) {
      out << name << ": none\n";
      continue;
    }
    const std::size_t left = records_in(fs, std::string(f.name), f.record_size).value_or(0);
    out << name << ": " << *records << " records, " << (*records - std::min(*records, left))
        << " expire, " << left << " survive\n";
  }

  const std::string today = fs.name_on_disk("VKLOG.DAT");
  const std::string yesterday = fs.name_on_disk("VKYLOG.DAT");
  if (log && !bytes_in(fs, "VKLOG.DAT") && same_bytes(fs, "VKYLOG.DAT", *as_it_was, "VKLOG.DAT"))
    out << "log: " << today << " (" << size_of(*log) << ") becomes " << yesterday
        << (old_log ? " in the place of the old one (" + size_of(*old_log) + ")" : std::string())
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
    show_to_do(to_do, out);
    return status_problems;
  }
  if (made) {
    // VKBULL's own ranking, of the players that can be in it.
    memory::memory_file_system best(
        memory::directory_state{{"PLAYER.DAT", players.best_records()}});
    show_ranking(best, out);
  } else {
    show_ranking(fs, out);
  }
  show_to_do(to_do, out);
  platform::file_status st;
  if (players.had_players_file() &&
      fs.status("PLAYER.DAT", &st) == std::errc::no_such_file_or_directory)
    out << "to do: no player is left after tonight: every later night " << no_player_left << "; "
        << to_keep_the_players << '\n';
  return status_ok;
}

registered_command register_preview(CLI::App& app) {
  auto directory = std::make_shared<std::string>(".");
  CLI::App* command = add_command(
      app, "preview",
      "Runs tonight's maintenance with VKMAINT's own code on a copy of the game held in memory, "
      "and shows what it would do: the settings, vials, the players dropped, the challenges "
      "withdrawn, the records of each event file that expire and survive, the log's turn, "
      "VKMAINT's lines and status, and the ranking afterwards. Nothing in DIR changes. Exit "
      "status 1: the run would fail.");
  add_game_directory(command, *directory);
  return {command, [directory] { return preview_command(*directory, std::cout); }};
}

}  // namespace vk::data
