#include "lib/night_journal.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "game_files.hpp"
#include "lib/backup.hpp"
#include "lib/night_log.hpp"
#include "lib/tool_failure.hpp"
#include "platform/replace.hpp"

namespace vk::data {
namespace {

constexpr const char* journal_name = "night.journal";
constexpr const char* journal_scratch = "night.journal.new";
constexpr std::string_view journal_title = "vkdata night journal 1";

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string upper(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

constexpr std::string_view scratch_suffix = ".VKDATA-NEW";

bool is_scratch(const std::string& key) {
  const game_file* f = find_game_file(key);
  return (f && f->role == file_role::scratch) ||
         (key.size() > scratch_suffix.size() && key.ends_with(scratch_suffix));
}

// The files the game appends records or lines to: what it appended during a night is carried
// over into the file put back.
bool is_appended_to(const std::string& key) {
  const game_file* f = find_game_file(key);
  return f && (f->role == file_role::players || f->role == file_role::event ||
               f->name == today_log.name);
}

const char* kind_word(journal_entry::kind k) {
  switch (k) {
    case journal_entry::kind::was:
      return "was";
    case journal_entry::kind::wrote:
      return "wrote";
    case journal_entry::kind::gone:
      return "gone";
    case journal_entry::kind::rolled:
      return "rolled";
  }
  return "";
}

std::string text_of(const night_record& r) {
  std::ostringstream out;
  out << journal_title << '\n'
      << "started " << r.started << ' ' << quote_text(r.started_at) << '\n'
      << "backup " << quote_text(r.backup) << '\n'
      << "game " << quote_text(r.game) << '\n';
  for (const journal_entry& e : r.entries)
    out << kind_word(e.what) << ' ' << quote_text(e.name) << ' ' << e.identity.device << ' '
        << e.identity.inode << ' ' << e.identity.size << ' ' << e.identity.modified << ' '
        << e.identity.changed << '\n';
  std::string text = out.str();
  std::array<char, 32> check{};
  std::snprintf(check.data(), check.size(), "check %016llx\n",
                static_cast<unsigned long long>(fnv1a(text)));
  return text + check.data();
}

// The text of a quoted field at the start of `in`, its escapes undone; false when there is
// none.
bool unquote(std::istream& in, std::string* text) {
  in >> std::ws;
  if (in.get() != '"') return false;
  text->clear();
  for (int c; (c = in.get()) != EOF;) {
    if (c == '"') return true;
    if (c != '\\') {
      *text += char(c);
      continue;
    }
    switch (c = in.get()) {
      case 'n':
        *text += '\n';
        break;
      case 'r':
        *text += '\r';
        break;
      case 't':
        *text += '\t';
        break;
      case 'x': {
        std::array<char, 3> hex{};
        hex[0] = char(in.get());
        hex[1] = char(in.get());
        *text += char(std::strtol(hex.data(), nullptr, 16));
        break;
      }
      default:
        *text += char(c);
    }
  }
  return false;
}

std::optional<night_record> parse(const std::string& text) {
  const std::size_t check_at = text.rfind("check ");
  if (check_at == std::string::npos || (check_at > 0 && text[check_at - 1] != '\n'))
    return std::nullopt;
  std::array<char, 32> check{};
  std::snprintf(check.data(), check.size(), "check %016llx\n",
                static_cast<unsigned long long>(fnv1a(std::string_view(text).substr(0, check_at))));
  if (text.substr(check_at) != check.data()) return std::nullopt;
  std::istringstream in(text.substr(0, check_at));
  std::string line, word;
  night_record r;
  if (!std::getline(in, line) || line != journal_title) return std::nullopt;
  if (!(in >> word) || word != "started" || !(in >> r.started) || !unquote(in, &r.started_at))
    return std::nullopt;
  if (!(in >> word) || word != "backup" || !unquote(in, &r.backup)) return std::nullopt;
  if (!(in >> word) || word != "game" || !unquote(in, &r.game)) return std::nullopt;
  while (in >> word) {
    journal_entry e;
    if (word == "was")
      e.what = journal_entry::kind::was;
    else if (word == "wrote")
      e.what = journal_entry::kind::wrote;
    else if (word == "gone")
      e.what = journal_entry::kind::gone;
    else if (word == "rolled")
      e.what = journal_entry::kind::rolled;
    else
      return std::nullopt;
    if (!unquote(in, &e.name) || !(in >> e.identity.device >> e.identity.inode >> e.identity.size >>
                                   e.identity.modified >> e.identity.changed))
      return std::nullopt;
    r.entries.push_back(std::move(e));
  }
  return r;
}

// Copies the rest of `from` to the end of `to`.
void copy_rest(platform::file& from, const std::string& from_path, platform::file& to,
               const std::string& to_path) {
  std::vector<unsigned char> chunk(platform::large_transfer);
  for (;;) {
    const platform::read_result got = from.read(chunk);
    if (got.error) fail("cannot read " + from_path + ": " + got.error.message());
    if (const std::error_code e = to.write({chunk.data(), got.got}))
      fail("cannot write " + to_path + ": " + e.message());
    if (got.got < chunk.size()) return;
  }
}

bool same_file(const platform::file_status& a, const platform::file_status& b) {
  return a.device == b.device && a.inode == b.inode;
}

#ifdef _WIN32
constexpr bool holds_replaced_files = false;
#else
constexpr bool holds_replaced_files = true;
#endif

// A scratch file of a program: once its content is complete, it is in the journal, on the
// disk, before it is closed, so before it can take a data file's place.
class journaled_file final : public platform::file {
 public:
  journaled_file(std::unique_ptr<platform::file> f,
                 std::function<std::error_code(const platform::file_status&)> note)
      : f_(std::move(f)), note_(std::move(note)) {}
  platform::read_result read(std::span<unsigned char> buffer) override { return f_->read(buffer); }
  std::error_code write(std::span<const unsigned char> buffer) override {
    return f_->write(buffer);
  }
  std::error_code seek(std::uint64_t offset) override { return f_->seek(offset); }
  std::error_code flush() override { return f_->flush(); }
  std::error_code sync() override { return f_->sync(); }
  std::error_code close() override {
    platform::file_status made;
    std::error_code e = f_->flush();
    if (!e) e = f_->status(&made);
    if (!e) e = note_(made);
    const std::error_code closed = f_->close();
    return e ? e : closed;
  }
  std::error_code status(platform::file_status* result) override { return f_->status(result); }
  std::error_code take_owner_and_mode(const platform::file_status& like) override {
    return f_->take_owner_and_mode(like);
  }

 private:
  std::unique_ptr<platform::file> f_;
  std::function<std::error_code(const platform::file_status&)> note_;
};

// The game's file system with the programs' scratch files, removals and renames in the journal
// first.
class journaled_file_system final : public platform::file_system {
 public:
  journaled_file_system(platform::file_system& game, night_journal& journal, night_record& record,
                        bool (*stopped)())
      : game_(game), journal_(journal), record_(record), stopped_(stopped) {}

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    if (stopped_()) return interrupted();
    const std::error_code e = game_.open(name, mode, result);
    if (e || mode != platform::open_mode::write || !is_game_file(name)) return e;
    *result = std::make_unique<journaled_file>(
        std::move(*result), [this, name](const platform::file_status& made) {
          return note(journal_entry::kind::wrote, name, made);
        });
    return e;
  }
  std::error_code remove(const std::string& name) override {
    if (stopped_()) return interrupted();
    platform::file_status before, after;
    const bool there = !game_.status(name, &before);
    if (const std::error_code e = note(journal_entry::kind::gone, name, {})) return e;
    // What the game wrote while the journal was written is not removed with the file.
    if (there && (game_.status(name, &after) || !platform::unchanged_since(before, after)))
      return std::make_error_code(std::errc::device_or_resource_busy);
    return game_.remove(name);
  }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    if (stopped_()) return interrupted();
    platform::file_status moved;
    if (const std::error_code e = game_.status(from, &moved)) return e;
    if (const std::error_code e = note(journal_entry::kind::wrote, to, moved, false)) return e;
    if (const std::error_code e = note(journal_entry::kind::gone, from, {})) return e;
    return game_.rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    if (stopped_()) return interrupted();
    // `from` is in the journal since it was closed. The file it replaces is held open: what
    // the game appends to it after the program's last look, until the rename, is carried
    // over to the end of the new file.
    // (On Windows a file held open cannot be replaced, and a file the game holds open does
    // not open for the run: there is nothing to carry over.)
    std::unique_ptr<platform::file> old;
    const auto looked = last_look_.find(to);
    if (holds_replaced_files && is_game_file(to) && looked != last_look_.end() &&
        !game_.open(to, platform::open_mode::read, &old)) {
      platform::file_status held;
      if (old->status(&held) || !same_file(held, looked->second)) old.reset();
    }
    if (const std::error_code e = game_.rename_replace(from, to)) return e;
    if (!old) return {};
    // A game that opened the file before the rename writes to it a moment after: what it
    // wrote is looked for until the old file has stayed as it is for a while.
    std::uint64_t carried = looked->second.size;
    for (int quiet = 0, looks = 0; quiet < 2 && looks < 50; ++looks) {
      platform::file_status grown;
      if (const std::error_code e = old->status(&grown)) return e;
      if (grown.size <= carried) {
        ++quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      quiet = 0;
      if (const std::error_code e = carry(*old, carried, to)) return e;
      carried = grown.size;
    }
    return {};
  }
  // Appends the bytes of `old` from `from` on to the end of the file `to`.
  std::error_code carry(platform::file& old, std::uint64_t from, const std::string& to) {
    std::unique_ptr<platform::file> now;
    platform::file_status end;
    std::error_code e = old.seek(from);
    if (!e) e = game_.open(to, platform::open_mode::update, &now);
    if (!e) e = now->status(&end);
    if (!e) e = now->seek(end.size);
    std::vector<unsigned char> chunk(platform::large_transfer);
    for (std::size_t got = chunk.size(); !e && got == chunk.size();) {
      const platform::read_result r = old.read(chunk);
      e = r.error ? r.error : now->write({chunk.data(), r.got});
      got = r.got;
    }
    if (!e) e = now->sync();
    if (!e) e = now->close();
    return e;
  }

  std::error_code sync_directory() override {
    if (stopped_()) return interrupted();
    return game_.sync_directory();
  }
  std::error_code status(const std::string& name, platform::file_status* result) override {
    if (stopped_()) return interrupted();
    const std::error_code e = game_.status(name, result);
    if (!e) last_look_[name] = *result;
    return e;
  }
  std::error_code lock(std::chrono::milliseconds wait) override { return game_.lock(wait); }
  std::error_code list(std::vector<std::string>* result) override {
    if (stopped_()) return interrupted();
    return game_.list(result);
  }
  std::string name_on_disk(const std::string& name) override { return game_.name_on_disk(name); }

 private:
  static std::error_code interrupted() { return std::make_error_code(std::errc::interrupted); }

  // The entry on the disk, when it is of a game file.
  std::error_code note(journal_entry::kind what, const std::string& name,
                       const platform::file_status& identity, bool write_now = true) {
    if (!is_game_file(name)) return {};
    record_.entries.push_back({what, upper(name), identity});
    return write_now ? journal_.write(record_) : std::error_code{};
  }

  platform::file_system& game_;
  night_journal& journal_;
  night_record& record_;
  bool (*stopped_)();
  std::map<std::string, platform::file_status> last_look_;  // each name's last status
};

// Whether the file `name` begins with every byte of the backup's copy `copy`.
bool begins_with_copy(platform::file_system& game, const std::string& name,
                      platform::file_system& copies, const std::string& copy) {
  std::unique_ptr<platform::file> a, b;
  if (game.open(name, platform::open_mode::read, &a) ||
      copies.open(copy, platform::open_mode::read, &b))
    return false;
  std::vector<unsigned char> chunk_a(platform::large_transfer), chunk_b(platform::large_transfer);
  for (;;) {
    const platform::read_result got_b = b->read(chunk_b);
    const platform::read_result got_a = a->read(std::span(chunk_a).first(got_b.got));
    if (got_a.error || got_b.error || got_a.got != got_b.got ||
        !std::equal(chunk_b.begin(), chunk_b.begin() + long(got_b.got), chunk_a.begin()))
      return false;
    if (got_b.got < chunk_b.size()) return true;
  }
}

}  // namespace

std::error_code take_owner_of(platform::file& f, const std::string& owner_of, std::uint32_t mode) {
  platform::file_status like;
  if (const std::error_code e = f.status(&like)) return e;
  like.mode = mode;
#ifndef _WIN32
  struct stat dir {};
  if (::geteuid() == 0 && ::stat(owner_of.c_str(), &dir) == 0) {
    like.owner = dir.st_uid;
    like.group = dir.st_gid;
  }
#else
  (void)owner_of;
#endif
  return f.take_owner_and_mode(like);
}

std::error_code night_journal::open_directory() {
  if (dir_) return {};
  return platform::open_directory(backups_, &dir_);
}

std::optional<night_record> night_journal::read() {
  std::unique_ptr<platform::file_system> dir;
  if (const std::error_code e = platform::open_directory(backups_, &dir)) {
    // No journal where no directory is: the backup says why the night cannot be made there.
    if (e == std::errc::no_such_file_or_directory || e == std::errc::not_a_directory)
      return std::nullopt;
    fail("cannot open " + backups_ + ": " + e.message());
  }
  platform::file_status st;
  if (const std::error_code e = dir->status(journal_name, &st)) {
    if (e == std::errc::no_such_file_or_directory) return std::nullopt;
    fail("cannot read " + path_ + ": " + e.message());
  }
  if (st.kind != platform::file_kind::regular)
    fail(path_ + " is " + (st.kind == platform::file_kind::link ? "a link" : "not a regular file") +
         ", no night's journal: nothing was changed; remove it");
  const std::string text =
      read_whole(*open_or_fail(*dir, journal_name, platform::open_mode::read, path_), path_);
  std::optional<night_record> r = parse(text);
  if (!r)
    fail(path_ +
         " is damaged: the night it tells of cannot be put back from it; nothing was "
         "changed; put the game back with vkdata restore, then remove it");
  return r;
}

std::error_code night_journal::write(const night_record& record) {
  if (const std::error_code e = open_directory()) return e;
  const std::string text = text_of(record);
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = dir_->open(journal_scratch, platform::open_mode::write, &f))
    return e;
  std::error_code e = f->write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  if (!e) e = take_owner_of(*f, owner_of, 0644);
  if (!e) e = f->sync();
  if (!e) e = f->close();
  f.reset();
  if (!e) e = dir_->rename_replace(journal_scratch, journal_name);
  if (!e) e = dir_->sync_directory();
  if (e) (void)dir_->remove(journal_scratch);
  return e;
}

std::error_code night_journal::remove() {
  if (const std::error_code e = open_directory()) return e;
  (void)dir_->remove(journal_scratch);  // one a kill left behind is no journal
  if (const std::error_code e = dir_->remove(journal_name)) return e;
  return dir_->sync_directory();
}

void record_game_files(platform::file_system& game, night_record& record) {
  std::vector<std::string> names;
  if (const std::error_code e = game.list(&names))
    fail("cannot list the game directory: " + e.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!is_game_file(name) || is_scratch(upper(name))) continue;
    platform::file_status st;
    if (const std::error_code e = game.status(name, &st))
      fail("cannot read " + name + ": " + e.message());
    record.entries.push_back({journal_entry::kind::was, upper(name), st});
  }
}

std::unique_ptr<platform::file_system> journaled(platform::file_system& game,
                                                 night_journal& journal, night_record& record,
                                                 bool (*stopped)()) {
  return std::make_unique<journaled_file_system>(game, journal, record, stopped);
}

void roll_back(platform::file_system& game, night_journal& journal, night_record& record) {
  std::unique_ptr<platform::file_system> copies;
  if (const std::error_code e = open_backup(record.backup, &copies))
    fail("cannot open the backup " + record.backup + ": " + e.message());

  // The game files of the backup and of the game now, by their names in upper case.
  const auto game_files = [](platform::file_system& fs, const std::string& where) {
    std::vector<std::string> names;
    if (const std::error_code e = fs.list(&names))
      fail("cannot list " + where + ": " + e.message());
    std::map<std::string, std::string> files;
    for (const std::string& name : names)
      if (is_game_file(name)) files[upper(name)] = name;
    return files;
  };
  const std::map<std::string, std::string> held = game_files(*copies, record.backup);
  std::map<std::string, std::string> present = game_files(game, "the game directory");

  // The scratch files of the failed run go first: their room is what a full disk lacks.
  for (auto it = present.begin(); it != present.end();) {
    if (!is_scratch(it->first)) {
      ++it;
      continue;
    }
    if (const std::error_code e = game.remove(it->second))
      fail("cannot remove " + it->second + ": " + e.message());
    it = present.erase(it);
  }

  // Writes the backup's copy of `key` (if it holds one), then the bytes of the game's file
  // from `tail_from` on (if given), as the file `key`, in one atomic step.
  const auto put_back_once = [&](const std::string& key, std::optional<std::uint64_t> tail_from) {
    const auto in_backup = held.find(key);
    const auto now = present.find(key);
    const std::string target = now != present.end() ? now->second : in_backup->second;
    const std::string scratch = target + ".vkdata-new";
    platform::file_status like;
    const auto out = open_or_fail(game, scratch, platform::open_mode::write, scratch);
    if (in_backup != held.end()) {
      const std::string copy_path = record.backup + "/" + in_backup->second;
      const auto from =
          open_or_fail(*copies, in_backup->second, platform::open_mode::read, copy_path);
      if (const std::error_code e = from->status(&like))
        fail("cannot read " + copy_path + ": " + e.message());
      copy_rest(*from, copy_path, *out, scratch);
    }
    platform::file_status seen;
    if (tail_from && now != present.end()) {
      const auto from = open_or_fail(game, now->second, platform::open_mode::read, now->second);
      if (from->status(&seen)) fail("cannot read " + now->second);
      if (in_backup == held.end()) like = seen;
      if (const std::error_code e = from->seek(*tail_from))
        fail("cannot read " + now->second + ": " + e.message());
      copy_rest(*from, now->second, *out, scratch);
    }
    std::error_code e = out->take_owner_and_mode(like);
    // The backup's copy alone keeps its time of last write, as the game had it before the night.
    const bool copy_alone =
        in_backup != held.end() && (!tail_from || now == present.end() || seen.size == *tail_from);
    if (!e && copy_alone) {
      e = out->set_modified(like.modified);
      if (e == std::errc::function_not_supported) e = {};
    }
    if (!e) e = out->sync();
    platform::file_status made;
    if (!e) e = out->status(&made);
    if (!e) e = out->close();
    if (e) fail("cannot write " + scratch + " to the disk: " + e.message());
    // What the game appended while the tail was copied is not to be lost: copied again.
    if (platform::file_status again;
        tail_from && now != present.end() &&
        (game.status(now->second, &again) || !platform::unchanged_since(seen, again))) {
      (void)game.remove(scratch);
      return false;
    }
    record.entries.push_back({journal_entry::kind::rolled, key, made});
    if (const std::error_code j = journal.write(record))
      fail("cannot write " + journal.path() + ": " + j.message());
    if (const std::error_code r = game.rename_replace(scratch, target)) {
      (void)game.remove(scratch);
      fail("cannot rename " + scratch + " to " + target + ": " + r.message());
    }
    return true;
  };
  const auto put_back = [&](const std::string& key, std::optional<std::uint64_t> tail_from) {
    for (int tries = 0; !put_back_once(key, tail_from); ++tries)
      if (tries == 100) fail(key + " keeps changing: the game is writing it; try again later");
  };

  std::vector<std::string> keys;
  for (const auto& [key, name] : held)
    if (!is_scratch(key)) keys.push_back(key);
  for (const auto& [key, name] : present)
    if (!held.contains(key)) keys.push_back(key);
  for (const std::string& key : keys) {
    const bool in_backup = held.contains(key);
    const auto now = present.find(key);
    if (now == present.end()) {
      if (in_backup) put_back(key, std::nullopt);
      continue;
    }
    platform::file_status current;
    if (const std::error_code e = game.status(now->second, &current))
      fail("cannot read " + now->second + ": " + e.message());

    // Who made the file that has the name now: the game before the night, the night, a
    // rollback, or (none of these) the game since.
    enum class maker { game_before, night, rollback, game_since } made_by = maker::game_since;
    std::uint64_t night_left = 0;
    bool removed = false, was_there = false, doubtful = false;
    // In the journal's order; a scratch file the night wrote is known by the file, whatever
    // name it has now (a renamed file's entry is under its new name).
    for (const journal_entry& e : record.entries) {
      if (e.name != key && !(e.what == journal_entry::kind::wrote && is_scratch(e.name))) continue;
      switch (e.what) {
        case journal_entry::kind::was:
          was_there = true;
          if (same_file(e.identity, current)) made_by = maker::game_before, doubtful = false;
          break;
        case journal_entry::kind::wrote:
          if (same_file(e.identity, current)) {
            made_by = maker::night;
            night_left = e.identity.size;
            doubtful = false;
          }
          break;
        case journal_entry::kind::gone:
          // The removal may or may not have been made: what had the name before still has it
          // only if it still holds what it held (an inode's number may be given again).
          removed = true;
          doubtful = made_by == maker::game_before || made_by == maker::night;
          break;
        case journal_entry::kind::rolled:
          if (same_file(e.identity, current)) made_by = maker::rollback, doubtful = false;
          break;
      }
    }
    if (doubtful && !(made_by == maker::game_before && in_backup &&
                      begins_with_copy(game, now->second, *copies, held.at(key))))
      made_by = maker::game_since;
    const bool appended_to = is_appended_to(key);
    const auto put_back_or_remove = [&](std::optional<std::uint64_t> tail_from) {
      if (in_backup || (tail_from && current.size > *tail_from)) {
        put_back(key, tail_from);
      } else if (const std::error_code e = game.remove(now->second)) {
        fail("cannot remove " + now->second + ": " + e.message());
      }
    };
    switch (made_by) {
      case maker::rollback:
        break;  // already put back, and what the game appended since is its own
      case maker::game_before:
        // Only the challenges the player pass withdrew were written in place.
        if (key == challenge_file.name && in_backup) {
          platform::file_status copy;
          if (const std::error_code e = copies->status(held.at(key), &copy))
            fail("cannot read the backup's " + key + ": " + e.message());
          put_back(key, copy.size);
        }
        break;
      case maker::night:
        if (in_backup && !(appended_to && current.size > night_left)) {
          // Nothing of the game's in it: it goes first, so that a full disk has its room for
          // the backup's copy. Until that copy is in its place the journal says what to do.
          if (const std::error_code e = platform::remove_durably(game, now->second))
            fail("cannot remove " + now->second + ": " + e.message());
          present.erase(now);
          put_back(key, std::nullopt);
          break;
        }
        put_back_or_remove(appended_to ? std::optional<std::uint64_t>(night_left) : std::nullopt);
        break;
      case maker::game_since:
        if (appended_to && (removed || !was_there)) {
          if (in_backup) put_back(key, 0);  // the backup's records, then all of the new file
        } else {
          put_back_or_remove(std::nullopt);
        }
        break;
    }
  }
  for (const auto& [key, name] : held)
    if (is_scratch(key)) put_back(key, std::nullopt);
  if (const std::error_code e = game.sync_directory())
    fail("cannot sync the game directory: " + e.message());
}

std::string unfinished_night_notice(const std::string& directory, const std::string& backups) {
  night_journal journal(backups.empty() ? default_backups(directory) : backups);
  try {
    const std::optional<night_record> r = journal.read();
    if (!r) return "";
    return "vkdata: the night that started " + r->started_at +
           " did not finish: the next vkdata night puts the game back as " + r->backup +
           " held it (keeping what the game wrote since), then runs the night";
  } catch (const tool_failure& failure) {
    return "vkdata: " + failure.message;
  }
}

}  // namespace vk::data
