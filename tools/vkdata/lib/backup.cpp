#include "lib/backup.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "game_directory.hpp"
#include "game_files.hpp"
#include "lib/checksum.hpp"
#include "lib/record_delta.hpp"
#include "lib/tool_failure.hpp"
#include "records.hpp"

namespace vk::data {
namespace {

namespace stdfs = std::filesystem;

// vkdata's own scratch files: a data file's name and this.
constexpr std::string_view scratch_suffix = ".vkdata-new";

// The list of a backup's files, written last: a directory without it is no backup.
constexpr const char* manifest_name = "vkdata-backup";
constexpr std::string_view manifest_title = "vkdata backup";

// A backup being made, until it is whole.
constexpr std::string_view partial_suffix = ".partial";

bool is_known_name(std::string_view name) {
  return find_game_file(name) != nullptr;
}

// The manifest's first line, and the one the first backups without checksums had.
constexpr std::string_view manifest_version = "vkdata backup 2";

std::string joined(const std::string& directory, const std::string& name) {
  return (stdfs::path(directory) / name).string();
}

bool is_hex(std::string_view text, std::size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::vector<std::string> names_in(platform::file_system& fs, const std::string& where) {
  std::vector<std::string> names;
  if (const std::error_code e = fs.list(&names)) fail("cannot list " + where + ": " + e.message());
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<platform::file_system> open_plain(const std::string& directory) {
  std::unique_ptr<platform::file_system> fs;
  if (const std::error_code e = platform::open_directory(directory, &fs))
    fail("cannot open " + directory + ": " + e.message());
  return fs;
}

// The whole of the small regular file `name` (a link or anything else is refused), or none
// when there is no such entry.
std::optional<std::string> read_small_file(platform::file_system& fs, const std::string& name,
                                           const std::string& path) {
  platform::file_status st;
  if (const std::error_code e = fs.status(name, &st)) {
    if (e == std::errc::no_such_file_or_directory) return std::nullopt;
    fail("cannot read " + path + ": " + e.message());
  }
  if (st.kind != platform::file_kind::regular)
    fail(path + " is not a regular file (a link or another kind); vkdata leaves it alone");
  if (st.size > 1024 * 1024) fail(path + " is too large to be vkdata's");
  return read_whole(*open_or_fail(fs, name, platform::open_mode::read, path), path);
}

// Writes `text` as the new file `name`, with the owner and group of `owner` where it may be
// given away and the permission bits rw-r--r--, and syncs it.
void write_small_file(platform::file_system& fs, const std::string& name, const std::string& text,
                      const platform::file_status& owner, const std::string& path) {
  const auto f = open_or_fail(fs, name, platform::open_mode::write, path);
  platform::file_status like = owner;
  like.mode = 0644;
  std::error_code e = f->write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
  if (!e) e = f->take_owner_and_mode(like);
  if (!e) e = f->sync();
  if (!e) e = f->close();
  if (e) fail("cannot write " + path + ": " + e.message());
}

// The owner and group of the game, those of everything the store makes: its player file's,
// which the game's own user writes every day.
platform::file_status owner_of(platform::file_system& game, const std::vector<std::string>& names) {
  platform::file_status st;
  for (const std::string& name : names)
    if (same_ignoring_ascii_case(name, "PLAYER.DAT") && !game.status(name, &st)) return st;
  return {};
}

// Gives the directory `path` to the owner and group of `owner`, where the program may (as
// root); anyone else keeps it. Windows keeps no owner of ours.
void give_away(const std::string& path, const platform::file_status& owner) {
#ifndef _WIN32
  if (::lchown(path.c_str(), uid_t(owner.owner), gid_t(owner.group)) != 0 && errno != EPERM)
    fail("cannot give " + path + " to the game directory's owner: " +
         std::error_code(errno, std::generic_category()).message());
#else
  (void)path;
  (void)owner;
#endif
}

// What to do when the backups cannot be written where they are.
std::string what_to_do(const std::string& backups) {
  return "; nothing was changed. Give " + backups +
         " to the user the game runs as (the game directory's owner), or name another place "
         "with --to";
}

// Gives the new file `to` the owner, permission bits and time of last write of `like`, and
// syncs and closes it.
void finish_copy(platform::file& to, const std::string& to_path,
                 const platform::file_status& like) {
  std::error_code e = to.take_owner_and_mode(like);
  if (!e) e = to.set_modified(like.modified);
  if (e == std::errc::function_not_supported) e = {};  // a file system that keeps no times
  if (!e) e = to.sync();
  if (!e) e = to.close();
  if (e) fail("cannot write " + to_path + " to the disk: " + e.message());
}

// Copies the open file `from` to the new file `to` in pieces, gives the copy the owner,
// permission bits and time of last write of `like`, and syncs and closes it. Returns the
// copy's checksum.
std::string copy_into(platform::file& from, const std::string& from_path,
                      std::unique_ptr<platform::file> to, const std::string& to_path,
                      const platform::file_status& like) {
  std::vector<unsigned char> chunk(platform::large_transfer);
  checksum sum;
  for (;;) {
    const platform::read_result got = from.read(chunk);
    if (got.error) fail("cannot read " + from_path + ": " + got.error.message());
    const std::span<const unsigned char> piece(chunk.data(), got.got);
    if (const std::error_code e = to->write(piece))
      fail("cannot write " + to_path + ": " + e.message());
    sum.add(piece);
    if (got.got < chunk.size()) break;
  }
  finish_copy(*to, to_path, like);
  return sum.hex();
}

// Writes `bytes` as the new file `to`, then finishes it as copy_into does.
void write_whole(std::unique_ptr<platform::file> to, const std::string& to_path,
                 std::span<const unsigned char> bytes, const platform::file_status& like) {
  if (const std::error_code e = to->write(bytes))
    fail("cannot write " + to_path + ": " + e.message());
  finish_copy(*to, to_path, like);
}

// The bytes of a file read whole: straight into memory the size the file has, memory that is
// not cleared first (the read writes over it) and serves the next file read too.
class file_bytes {
 public:
  // Every byte of the open file from where it stands.
  void read(platform::file& f, const std::string& path) {
    platform::file_status st;
    if (const std::error_code e = f.status(&st)) fail("cannot read " + path + ": " + e.message());
    size_ = 0;
    grow(std::size_t(st.size) + platform::large_transfer);
    for (;;) {
      if (room_ - size_ < platform::large_transfer) grow(room_ * 2);
      const platform::read_result got = f.read({data_.get() + size_, room_ - size_});
      if (got.error) fail("cannot read " + path + ": " + got.error.message());
      size_ += got.got;
      if (size_ < room_) return;
    }
  }
  std::span<const unsigned char> bytes() const { return {data_.get(), size_}; }

 private:
  void grow(std::size_t room) {
    if (room <= room_) return;
    auto more = std::make_unique_for_overwrite<unsigned char[]>(room);
    std::copy_n(data_.get(), size_, more.get());
    data_ = std::move(more);
    room_ = room;
  }
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0, room_ = 0;
};

std::string checksum_of(std::span<const unsigned char> bytes) {
  checksum sum;
  sum.add(bytes);
  return sum.hex();
}

// The checksum of the open file's bytes from where it stands to its end.
std::string checksum_of(platform::file& f, const std::string& path) {
  std::vector<unsigned char> chunk(platform::large_transfer);
  checksum sum;
  for (;;) {
    const platform::read_result got = f.read(chunk);
    if (got.error) fail("cannot read " + path + ": " + got.error.message());
    sum.add({chunk.data(), got.got});
    if (got.got < chunk.size()) return sum.hex();
  }
}

// Whether `name` is a backup's: a time stamp as make_backup names it, maybe "-NN" after.
bool is_backup_name(std::string_view name) {
  constexpr std::string_view pattern = "dddd-dd-dd_dddddd";
  if (name.size() != pattern.size() && name.size() != pattern.size() + 3) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char want = i < pattern.size() ? pattern[i] : (i == pattern.size() ? '-' : 'd');
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (want == 'd' ? !digit : name[i] != want) return false;
  }
  return true;
}

// A backup of the game `game` being made, or being removed, is named for it: its name, a
// dot, the first eight digits of the game's identity and this.
std::string partial_ending(const std::string& game) {
  return "." + game.substr(0, 8) + std::string(partial_suffix);
}

// A mode a game file may have: no execute, set-id, sticky or other-write bits.
constexpr std::uint32_t game_file_bits = 0664;
bool game_file_mode(std::uint32_t mode) {
  return (mode & ~game_file_bits) == 0;
}

// The data file of the name `name`, whose records a backup may keep as changes against an
// earlier backup's copy; nullptr for any other file.
const game_file* kept_as_changes(std::string_view name) {
  const game_file* f = find_game_file(name);
  return f && (f->role == file_role::players || f->role == file_role::event) ? f : nullptr;
}

// A backup's list as it reads.
struct manifest {
  std::string game;
  std::uint64_t sequence = 0;
  std::string made;
  std::vector<backup_file> files;
};

std::string mode_text(std::uint32_t mode) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
  return text.data();
}

std::string manifest_text(const manifest& m) {
  std::string text = std::string(manifest_version) + "\ngame " + m.game + "\nsequence " +
                     std::to_string(m.sequence) + "\nmade " + m.made + "\n";
  // A file kept as changes: its base, and what is stored, after its name.
  for (const backup_file& f : m.files)
    text += (f.base.empty() ? "file " : "changes ") + f.checksum + " " + std::to_string(f.size) +
            " " + mode_text(f.mode) + " " + std::to_string(f.modified) + " " + f.name +
            (f.base.empty() ? ""
                            : " " + f.base + " " + std::to_string(f.base_sequence) + " " +
                                  f.stored_checksum + " " + std::to_string(f.stored_size)) +
            "\n";
  checksum sum;
  sum.add(text);
  return text + "list " + sum.hex() + "\n";
}

// The list `text` read, or why it is not one (a damaged list).
std::optional<manifest> read_manifest(const std::string& text, std::string* why) {
  const std::size_t last = text.rfind("list ", text.empty() ? 0 : text.size() - 1);
  const auto wrong = [&](std::string reason) {
    *why = std::move(reason);
    return std::optional<manifest>();
  };
  if (text.rfind(std::string(manifest_title) + "\n", 0) == 0)
    return wrong("made by an older vkdata, with no checksums: it cannot be verified");
  if (text.rfind(std::string(manifest_version) + "\n", 0) != 0)
    return wrong("it is no backup's list");
  if (last == std::string::npos || (last > 0 && text[last - 1] != '\n') || !text.ends_with('\n'))
    return wrong("it has no checksum line at its end (cut short)");
  checksum sum;
  sum.add(text.substr(0, last));
  if (text.substr(last + 5, text.size() - last - 6) != sum.hex())
    return wrong("its checksum is not that of its lines (changed or damaged)");

  std::istringstream lines(text.substr(0, last));
  manifest m;
  std::string line;
  std::getline(lines, line);  // the version
  std::string word;
  const auto field = [&](const char* key, std::string* value) {
    if (!std::getline(lines, line) || !line.starts_with(std::string(key) + " ")) return false;
    *value = line.substr(std::strlen(key) + 1);
    return true;
  };
  std::string sequence;
  if (!field("game", &m.game) || !is_hex(m.game, 32) || !field("sequence", &sequence) ||
      sequence.empty() || sequence.size() > 18 ||
      !std::all_of(sequence.begin(), sequence.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !field("made", &m.made))
    return wrong("its heading lines are not a backup's");
  m.sequence = std::stoull(sequence);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    backup_file f;
    std::string mode, rest;
    words >> word >> f.checksum >> f.size >> mode >> f.modified >> f.name;
    if (word == "changes") words >> f.base >> f.base_sequence >> f.stored_checksum >> f.stored_size;
    const bool named = words && !(words >> rest);
    const bool stored =
        word == "file" || (word == "changes" && is_backup_name(f.base) &&
                           is_hex(f.stored_checksum, 32) && kept_as_changes(f.name) != nullptr);
    if (!named || !stored || !is_hex(f.checksum, 32) || mode.size() != 4 ||
        mode.find_first_not_of("01234567") != std::string::npos || !is_game_file(f.name))
      return wrong("the line \"" + line + "\" names no game file");
    f.mode = std::uint32_t(std::stoul(mode, nullptr, 8));
    for (const backup_file& other : m.files)
      if (same_ignoring_ascii_case(other.name, f.name))
        return wrong("it names " + f.name + " twice");
    m.files.push_back(f);
  }
  return m;
}

// The line of the copy that `f` of the backup `backup` (whose list is `m`) keeps its changes
// against, or none, with why in *why: the base is gone, is another game's or another backup
// than the one named, or holds no copy of the file.
std::optional<backup_file> base_copy(const std::string& backup, const manifest& m,
                                     const backup_file& f, std::string* why) {
  const std::string base = joined(holder_of(backup), f.base);
  const std::string named = joined(backup, f.name) + " is kept as its changes against " + base;
  std::string reason;
  std::optional<manifest> list;
  try {
    std::error_code e;
    if (!stdfs::is_directory(stdfs::symlink_status(base, e))) {
      *why = named + ", which is missing";
      return std::nullopt;
    }
    const std::optional<std::string> text =
        read_small_file(*open_plain(base), manifest_name, joined(base, manifest_name));
    if (text) list = read_manifest(*text, &reason);
    if (!text) reason = "it has no list";
  } catch (const tool_failure& failure) {
    reason = failure.message;
  }
  if (list && (list->game != m.game || list->sequence != f.base_sequence))
    reason = "it is another backup than the one the list names";
  if (list && reason.empty())
    for (const backup_file& copy : list->files)
      if (copy.name == f.name && copy.base.empty()) return copy;
  *why = named + ", which is no sound backup of it: " +
         (reason.empty() ? "it holds no copy of " + f.name : reason);
  return std::nullopt;
}

// The bytes of `f`, a file of the backup `backup` kept as changes against `base`, its base's
// copy: that copy with the changes made, checked against the list's checksum. Fails
// (tool_failure) naming the file that is damaged.
std::vector<unsigned char> put_together(const std::string& backup, const backup_file& f,
                                        const backup_file& base) {
  const std::string path = joined(backup, f.stored_name());
  file_bytes changes;
  changes.read(*open_or_fail(*open_plain(backup), f.stored_name(), platform::open_mode::read, path),
               path);
  if (checksum_of(changes.bytes()) != f.stored_checksum)
    fail(path + " is damaged: its checksum is not the list's");
  const std::string base_dir = joined(holder_of(backup), f.base);
  const std::string base_path = joined(base_dir, base.name);
  file_bytes base_bytes;
  base_bytes.read(
      *open_or_fail(*open_plain(base_dir), base.name, platform::open_mode::read, base_path),
      base_path);
  if (checksum_of(base_bytes.bytes()) != base.checksum)
    fail(base_path + " is damaged: its checksum is not the list's");
  std::string why;
  std::optional<std::vector<unsigned char>> made =
      apply_changes(base_bytes.bytes(), changes.bytes(), &why);
  if (!made) fail(path + " is damaged: " + why);
  if (made->size() != f.size || checksum_of(*made) != f.checksum)
    fail(path + " is damaged: what it makes of " + base_path + " is not the file backed up");
  return std::move(*made);
}

// A file of a backup put together in memory, to be read.
class assembled_file final : public platform::file {
 public:
  assembled_file(std::vector<unsigned char> bytes, const platform::file_status& status)
      : bytes_(std::move(bytes)), status_(status) {}

  platform::read_result read(std::span<unsigned char> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - std::min(at_, bytes_.size()));
    std::copy_n(bytes_.begin() + long(at_), n, buffer.begin());
    at_ += n;
    return {n, {}};
  }
  std::error_code write(std::span<const unsigned char>) override { return read_only(); }
  std::error_code seek(std::uint64_t offset) override {
    at_ = std::size_t(std::min<std::uint64_t>(offset, bytes_.size()));
    return {};
  }
  std::error_code flush() override { return {}; }
  std::error_code sync() override { return {}; }
  std::error_code close() override { return {}; }
  std::error_code status(platform::file_status* result) override {
    *result = status_;
    return {};
  }
  std::error_code take_owner_and_mode(const platform::file_status&) override { return read_only(); }

 private:
  static std::error_code read_only() {
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  std::vector<unsigned char> bytes_;
  platform::file_status status_;
  std::size_t at_ = 0;
};

// The files of a backup as they were backed up, by its list: read only.
class backup_view final : public platform::file_system {
 public:
  backup_view(std::string backup, std::unique_ptr<platform::file_system> stored, manifest list)
      : backup_(std::move(backup)), stored_(std::move(stored)), list_(std::move(list)) {}

  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    if (mode != platform::open_mode::read) return read_only();
    const backup_file* f = find(name);
    if (!f) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (f->base.empty()) return stored_->open(name, mode, result);
    platform::file_status st;
    if (const std::error_code e = status(name, &st)) return e;
    std::string why;
    const std::optional<backup_file> base = base_copy(backup_, list_, *f, &why);
    if (!base) return std::make_error_code(std::errc::io_error);
    try {
      *result = std::make_unique<assembled_file>(put_together(backup_, *f, *base), st);
    } catch (const tool_failure&) {
      return std::make_error_code(std::errc::io_error);
    }
    return {};
  }
  std::error_code remove(const std::string&) override { return read_only(); }
  std::error_code rename_noreplace(const std::string&, const std::string&) override {
    return read_only();
  }
  std::error_code rename_replace(const std::string&, const std::string&) override {
    return read_only();
  }
  std::error_code sync_directory() override { return {}; }
  std::error_code status(const std::string& name, platform::file_status* result) override {
    const backup_file* f = find(name);
    if (!f) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (const std::error_code e = stored_->status(f->stored_name(), result)) return e;
    result->size = f->size;
    result->mode = f->mode;
    result->modified = f->modified;
    return {};
  }
  std::error_code lock(std::chrono::milliseconds) override { return read_only(); }
  std::error_code list(std::vector<std::string>* result) override {
    result->clear();
    for (const backup_file& f : list_.files) result->push_back(f.name);
    return {};
  }

 private:
  static std::error_code read_only() {
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  const backup_file* find(const std::string& name) const {
    for (const backup_file& f : list_.files)
      if (f.name == name) return &f;
    return nullptr;
  }
  std::string backup_;
  std::unique_ptr<platform::file_system> stored_;
  manifest list_;
};

// A backup examined: its list, or what is wrong with it.
struct examined {
  manifest list;
  std::optional<backup_fault> fault;
};

// Every check of verify_backup, the checksums of the copies only when `every_byte`.
examined examine(const std::string& backup, const std::string& game, bool every_byte) {
  examined result;
  const auto fault = [&](std::string file, std::string message) {
    result.fault = backup_fault{std::move(file), std::move(message)};
    return result;
  };
  std::error_code e;
  const stdfs::file_status kind = stdfs::symlink_status(backup, e);
  if (!stdfs::exists(kind)) return fault("", backup + " does not exist");
  if (stdfs::is_symlink(kind)) return fault("", backup + " is a link, not a backup");
  if (!stdfs::is_directory(kind))
    return fault("", backup + " is no backup made by vkdata backup (not a directory)");
  std::unique_ptr<platform::file_system> copies;
  if (const std::error_code o = platform::open_directory(backup, &copies))
    return fault("", "cannot open " + backup + ": " + o.message());

  const std::string list_path = joined(backup, manifest_name);
  std::optional<std::string> text;
  try {
    text = read_small_file(*copies, manifest_name, list_path);
  } catch (const tool_failure& failure) {
    return fault(manifest_name, failure.message);
  }
  if (!text)
    return fault("",
                 backup + " is no backup made by vkdata backup (no " + manifest_name + " in it)");
  std::string why;
  const std::optional<manifest> m = read_manifest(*text, &why);
  if (!m) return fault(manifest_name, list_path + " is damaged: " + why);
  result.list = *m;
  if (!game.empty() && m->game != game)
    return fault("", backup + " is a backup of another game (game " + m->game.substr(0, 8) +
                         ", not " + game.substr(0, 8) + ")");

  std::vector<std::string> names;
  if (const std::error_code l = copies->list(&names))
    return fault("", "cannot list " + backup + ": " + l.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (name != manifest_name &&
        std::none_of(m->files.begin(), m->files.end(),
                     [&](const backup_file& f) { return f.stored_name() == name; }))
      return fault(name, joined(backup, name) + " is not in the backup's list");
  if (std::none_of(m->files.begin(), m->files.end(), [](const backup_file& f) {
        return same_ignoring_ascii_case(f.name, "PLAYER.DAT");
      }))
    return fault("PLAYER.DAT", backup + " holds no PLAYER.DAT: it is no game's backup");
  for (const backup_file& f : m->files) {
    const std::string path = joined(backup, f.stored_name());
    if (!game_file_mode(f.mode))
      return fault(f.name, joined(backup, f.name) + ": the mode " + mode_text(f.mode) +
                               " in the backup's list is no game file's (execute, set-id or "
                               "other-write bits)");
    platform::file_status st;
    if (const std::error_code s = copies->status(f.stored_name(), &st))
      return fault(f.stored_name(), s == std::errc::no_such_file_or_directory
                                        ? path + " is missing"
                                        : "cannot read " + path + ": " + s.message());
    if (st.kind != platform::file_kind::regular)
      return fault(f.stored_name(), path + " is not a regular file");
    const std::uint64_t stored_size = f.base.empty() ? f.size : f.stored_size;
    if (st.size != stored_size)
      return fault(f.stored_name(), path + " is damaged: " + std::to_string(st.size) +
                                        " bytes where the list says " +
                                        std::to_string(stored_size));
    std::optional<backup_file> base;
    if (!f.base.empty()) {
      std::string missing;
      base = base_copy(backup, *m, f, &missing);
      if (!base) return fault(f.name, missing);
    }
    if (!every_byte) continue;
    try {
      // A file kept as changes is proved by putting it together, which checks them first.
      if (base) {
        (void)put_together(backup, f, *base);
        continue;
      }
      const auto copy = open_or_fail(*copies, f.name, platform::open_mode::read, path);
      if (checksum_of(*copy, path) != f.checksum)
        return fault(f.name, path + " is damaged: its checksum is not the list's");
    } catch (const tool_failure& failure) {
      return fault(f.name, failure.message);
    }
  }
  return result;
}

// A restore refused before it changed anything.
[[noreturn]] void refuse(std::string why) {
  why += "; nothing was restored";
  fail(std::move(why));
}

using platform::write_protected;

// Whether the open files hold the same bytes.
bool same_content(platform::file& a, const std::string& a_path, platform::file& b,
                  const std::string& b_path) {
  std::vector<unsigned char> chunk_a(platform::large_transfer), chunk_b(platform::large_transfer);
  for (;;) {
    const platform::read_result got_a = a.read(chunk_a);
    if (got_a.error) fail("cannot read " + a_path + ": " + got_a.error.message());
    const platform::read_result got_b = b.read(chunk_b);
    if (got_b.error) fail("cannot read " + b_path + ": " + got_b.error.message());
    if (got_a.got != got_b.got ||
        !std::equal(chunk_a.begin(), chunk_a.begin() + long(got_a.got), chunk_b.begin()))
      return false;
    if (got_a.got < chunk_a.size()) return true;
  }
}

// The game's identity in the backups directory, made there now when it has none.
std::string make_identity(const std::string& backups, const platform::file_status& owner) {
  if (std::string id = game_identity(backups); !id.empty()) return id;
  std::random_device random;
  std::string id;
  constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) id += digits[random() & 15];
  // Made whole under another name, then named without replacing: of two made at once, the
  // first named is the identity.
  const auto store = open_plain(backups);
  const std::string scratch = std::string(identity_name) + std::string(scratch_suffix);
  try {
    write_small_file(*store, scratch, "vkdata game " + id + "\n", owner, joined(backups, scratch));
  } catch (tool_failure& failure) {
    failure.message += what_to_do(backups);
    throw;
  }
  const std::error_code named = store->rename_noreplace(scratch, identity_name);
  if (named) (void)store->remove(scratch);
  if (named && named != std::errc::file_exists)
    fail("cannot write " + joined(backups, identity_name) + ": " + named.message() +
         what_to_do(backups));
  if (const std::error_code s = store->sync_directory())
    fail("cannot sync " + backups + ": " + s.message());
  std::string made = game_identity(backups);
  if (made.empty()) fail("cannot read " + joined(backups, identity_name) + " back");
  return made;
}

// Removes a backup directory of ours: its copies and its list, nothing else, then the
// directory where that leaves it empty.
void remove_backup_files(const std::string& path) {
  auto fs = open_plain(path);
  for (const std::string& name : names_in(*fs, path)) {
    platform::file_status st;
    if (fs->status(name, &st) || st.kind != platform::file_kind::regular) continue;
    constexpr std::string_view changes_suffix = ".changes";
    const bool changes = name.ends_with(changes_suffix) &&
                         is_game_file(name.substr(0, name.size() - changes_suffix.size()));
    if (name != manifest_name && !is_game_file(name) && !changes) continue;
    const stdfs::path file = stdfs::path(path) / name;
    std::error_code e;
    if (write_protected(st))  // a copy of a write-protected file
      stdfs::permissions(file, stdfs::perms::owner_write, stdfs::perm_options::add, e);
    if (!stdfs::remove(file, e) || e)
      fail("cannot remove the old backup's " + file.string() + ": " + e.message());
  }
  fs.reset();  // Windows removes no directory that is open
  std::error_code e;
  stdfs::remove(path, e);  // left where it holds something of another
}

// Removes this game's complete backup `entry`: first renamed as one cut short, so that a
// removal cut short is finished by the next one.
void remove_backup(const std::string& backups, const std::string& name, const std::string& game) {
  const std::string partial = joined(backups, name + partial_ending(game));
  std::error_code e;
  stdfs::rename(joined(backups, name), partial, e);
  if (e)
    fail("cannot remove the old backup " + joined(backups, name) + ": " + e.message() +
         what_to_do(backups));
  remove_backup_files(partial);
}

std::unique_ptr<platform::file_system> open_backup_or_fail(const std::string& backup) {
  std::unique_ptr<platform::file_system> fs;
  if (const std::error_code e = open_backup(backup, &fs))
    fail("cannot open " + backup + ": " + e.message());
  return fs;
}

// The free bytes of the file system of `path`, or of the nearest directory above it that
// exists.
std::uint64_t room_at(const std::string& path) {
  std::error_code e;
  stdfs::path at = stdfs::absolute(path, e);
  while (!at.empty()) {
    const stdfs::space_info space = stdfs::space(at, e);
    if (!e) return space.available;
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return UINT64_MAX;  // untold: as if room enough
}

// What the backups directory holds for the next backup of the game `id`.
struct store_state {
  std::uint64_t sequence = 1;  // the next backup's: one more than every backup's of the game
  std::string newest;          // the newest backup, whose copies of files unchanged since serve
  std::vector<backup_file> newest_files;  // the next backup too
  // For each data file the newest copy of it, which the next backup keeps its changes against:
  // its line, with the backup that holds it as base and base_sequence.
  std::map<std::string, backup_file> bases;
};

store_state look_at_store(const std::string& backups, const std::string& id) {
  store_state state;
  if (id.empty()) return state;
  std::vector<backups_entry> complete;
  for (const backups_entry& entry : list_backups(backups))
    if (entry.what == backups_entry::kind::complete) complete.push_back(entry);
  for (auto entry = complete.rbegin(); entry != complete.rend(); ++entry) {
    const std::string path = joined(backups, entry->name);
    const std::vector<backup_file> files = examine(path, id, false).list.files;
    if (state.newest.empty()) {
      state.sequence = entry->sequence + 1;
      state.newest = path;
      state.newest_files = files;
    }
    for (backup_file f : files)
      if (f.base.empty() && kept_as_changes(f.name) && !state.bases.contains(f.name)) {
        f.base = entry->name;
        f.base_sequence = entry->sequence;
        state.bases.emplace(f.name, f);
      }
  }
  return state;
}

// The data file `now` as its changes against `base` (a line of look_at_store's bases), or none
// when they take more than an eighth of it, the base's copy is more than twice its size (most
// of its records gone: every later backup would read them again), or the base's copy is
// damaged: then it is copied.
std::optional<std::vector<unsigned char>> changes_against(const std::string& backups,
                                                          const backup_file& base,
                                                          std::span<const unsigned char> now,
                                                          file_bytes* base_bytes) {
  if (base.size / 2 > now.size() + platform::large_transfer) return std::nullopt;
  const std::string base_dir = joined(backups, base.base);
  const std::string base_path = joined(base_dir, base.name);
  const auto base_file =
      open_or_fail(*open_plain(base_dir), base.name, platform::open_mode::read, base_path);
  base_bytes->read(*base_file, base_path);
  if (checksum_of(base_bytes->bytes()) != base.checksum) return std::nullopt;
  const game_file& shape = *kept_as_changes(base.name);
  return encode_changes(base_bytes->bytes(), now, {shape.record_size, shape.age.offset},
                        now.size() / 8);
}

}  // namespace

std::uint64_t backup_size(platform::file_system& game, const std::string& backups, bool exact) {
  const store_state state = look_at_store(backups, game_identity(backups));
  std::uint64_t needed = 16 * 1024;  // the directories and the list
  for (const std::string& name : names_in(game, "the game directory")) {
    platform::file_status st;
    if (!is_game_file(name) || game.status(name, &st)) continue;
    const auto& files = state.newest_files;
    if (std::any_of(files.begin(), files.end(), [&](const backup_file& f) {
          return f.name == name && f.size == st.size && f.modified == st.modified &&
                 f.mode == (st.mode & game_file_bits);
        }))
      continue;  // linked to the newest backup's
    std::uint64_t takes = st.size;
    if (const auto base = state.bases.find(name); exact && base != state.bases.end()) {
      const auto from = open_or_fail(game, name, platform::open_mode::read, name);
      file_bytes now, base_bytes;
      now.read(*from, name);
      if (const auto changes = changes_against(backups, base->second, now.bytes(), &base_bytes))
        takes = changes->size();
    }
    needed += takes + platform::page_size;
  }
  return needed;
}

std::unique_ptr<platform::file> open_or_fail(platform::file_system& fs, const std::string& name,
                                             platform::open_mode mode, const std::string& path) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(name, mode, &f))
    fail("cannot " + std::string(mode == platform::open_mode::read ? "open " : "create ") + path +
         ": " + e.message());
  return f;
}

std::string read_whole(platform::file& f, const std::string& path) {
  file_bytes all;
  all.read(f, path);
  return {all.bytes().begin(), all.bytes().end()};
}

std::string local_time(const char* format) {
  return local_time(format, std::int64_t(std::time(nullptr)));
}

std::string local_time(const char* format, std::int64_t seconds) {
  const std::time_t now = std::time_t(seconds);
  std::tm local{};
#ifdef _WIN32
  ::localtime_s(&local, &now);
#else
  ::localtime_r(&now, &local);
#endif
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), format, &local);
  return text.data();
}

locked_game lock_game_directory(const std::string& directory) {
  std::error_code e;
  if (!stdfs::is_directory(directory, e)) fail(directory + " is not a directory");
  std::unique_ptr<platform::file_system> exact = open_plain(directory);
  locked_game game;
  game.exact = exact.get();
  game.blind = platform::case_blind(std::move(exact));
  if (const std::error_code l = game.blind->lock(lock_patience)) {
    if (l == std::errc::resource_unavailable_try_again)
      fail(directory + " is in use by a run of VKMAINT, VKBULL or vkdata; nothing was changed");
    fail("cannot lock " + directory + ": " + l.message() + "; nothing was changed");
  }
  return game;
}

bool is_game_file(std::string_view name) {
  if (name.size() > scratch_suffix.size() &&
      same_ignoring_ascii_case(name.substr(name.size() - scratch_suffix.size()), scratch_suffix))
    name.remove_suffix(scratch_suffix.size());
  return is_known_name(name);
}

std::string default_backups(const std::string& directory) {
  std::error_code e;
  stdfs::path game = stdfs::weakly_canonical(stdfs::absolute(directory, e), e);
  if (game.empty()) game = stdfs::absolute(directory, e).lexically_normal();
  if (!game.has_filename()) game = game.parent_path();
  return (game.parent_path() / (game.filename().string() + ".backups")).string();
}

std::string backups_of(const std::string& directory, const std::string& to) {
  return to.empty() ? default_backups(directory) : to;
}

std::error_code open_backup(const std::string& backup,
                            std::unique_ptr<platform::file_system>* result) {
  std::unique_ptr<platform::file_system> stored;
  if (const std::error_code e = platform::open_directory(backup, &stored)) return e;
  std::optional<manifest> list;
  try {
    std::string why;
    if (const std::optional<std::string> text =
            read_small_file(*stored, manifest_name, joined(backup, manifest_name)))
      list = read_manifest(*text, &why);
  } catch (const tool_failure&) {
  }
  // A backup without a list it can read is its files as they stand.
  if (!list) {
    *result = std::move(stored);
    return {};
  }
  *result = std::make_unique<backup_view>(backup, std::move(stored), std::move(*list));
  return {};
}

std::string holder_of(const std::string& backup) {
  stdfs::path holder = stdfs::path(backup).lexically_normal();
  if (!holder.has_filename()) holder = holder.parent_path();
  holder = holder.parent_path();
  return holder.empty() ? "." : holder.string();
}

void fail_when_missing(const std::string& path) {
  std::error_code e;
  if (!stdfs::exists(stdfs::symlink_status(path, e))) fail(path + " does not exist");
}

std::string game_identity(const std::string& backups) {
  std::error_code e;
  if (!stdfs::is_directory(stdfs::status(backups, e)))
    return {};  // a link the sysop made: followed
  const auto store = open_plain(backups);
  const std::string path = joined(backups, identity_name);
  const std::optional<std::string> text = read_small_file(*store, identity_name, path);
  if (!text) return {};
  constexpr std::string_view title = "vkdata game ";
  if (!text->starts_with(title) || text->size() != title.size() + 33 || !text->ends_with('\n') ||
      !is_hex(std::string_view(*text).substr(title.size(), 32), 32))
    fail(path +
         " is damaged: it names no game (move it away only when no backup there is this "
         "game's)");
  return text->substr(title.size(), 32);
}

bool is_store_file(std::string_view name) {
  // vk-night.out: what the night printed, where the scheduling recipes keep it; the journal of
  // a night under way, and its scratch file
  return name == identity_name || name == "night.log" || name == "vk-night.out" ||
         name == "night.journal" || name == "night.journal.new";
}

backup_identity make_backup(platform::file_system& game, const std::string& backups) {
  const std::vector<std::string> game_files = names_in(game, "the game directory");
  if (std::none_of(game_files.begin(), game_files.end(),
                   [](const std::string& n) { return same_ignoring_ascii_case(n, "PLAYER.DAT"); }))
    fail(
        "the game directory holds no PLAYER.DAT: there is no game to back up; nothing was "
        "changed");
  const platform::file_status owner = owner_of(game, game_files);

  std::error_code e;
  const stdfs::file_status there = stdfs::symlink_status(backups, e);
  if (!stdfs::exists(there)) {
    stdfs::create_directories(backups, e);
    if (e)
      fail("cannot create the backups directory " + backups + ": " + e.message() +
           what_to_do(backups));
    give_away(backups, owner);
  } else if (!stdfs::is_directory(stdfs::status(backups, e))) {
    fail("cannot create the backups directory " + backups + ": " +
         std::make_error_code(std::errc::not_a_directory).message() +
         "; nothing was changed. Name another place with --to");
  }
  const std::string id = make_identity(backups, owner);

  // The next number after every backup of this game the directory holds; the newest of them,
  // whose copies of files unchanged since serve this backup too; and for each data file the
  // newest copy of it, which this backup keeps its changes against.
  const store_state state = look_at_store(backups, id);
  const std::uint64_t sequence = state.sequence;
  const std::string& newest = state.newest;
  const std::vector<backup_file>& newest_files = state.newest_files;
  const std::map<std::string, backup_file>& bases = state.bases;
  file_bytes now, base_bytes;  // a data file and its base, one after another

  // A new directory for this backup alone: named for the time, "-01" and on after it when
  // a backup of that name is there.
  const std::string stamp = local_time("%Y-%m-%d_%H%M%S");
  // The number after the highest of this second's names in use, that a name is never
  // given again within the second.
  int next = 0;
  for (const auto& entry : stdfs::directory_iterator(backups, e)) {
    const std::string made = entry.path().filename().string().substr(0, stamp.size() + 3);
    if (!made.starts_with(stamp)) continue;
    if (made.size() == stamp.size()) next = std::max(next, 1);
    if (made.size() > stamp.size() && is_backup_name(made))
      next = std::max(next, std::stoi(made.substr(stamp.size() + 1)) + 1);
  }
  std::string name;
  for (int n = next; n < 100 && name.empty(); ++n) {
    std::string candidate = stamp;
    if (n > 0) candidate += (n < 10 ? "-0" : "-") + std::to_string(n);
    if (stdfs::exists(stdfs::symlink_status(joined(backups, candidate), e))) continue;
    if (stdfs::create_directory(joined(backups, candidate + partial_ending(id)), e))
      name = candidate;
    if (e) fail("cannot create a backup in " + backups + ": " + e.message() + what_to_do(backups));
  }
  if (name.empty())
    fail("cannot create a backup in " + backups + ": 100 backups are named for this second");
  const std::string partial = joined(backups, name + partial_ending(id));
  const std::string final_path = joined(backups, name);

  // A backup that cannot be made whole goes at once.
  try {
    give_away(partial, owner);
    auto copies = open_plain(partial);
    manifest list;
    list.game = id;
    list.sequence = sequence;
    list.made = local_time("%Y-%m-%d %H:%M:%S");
    for (const std::string& file : game_files) {
      if (!is_game_file(file)) continue;
      platform::file_status st;
      if (const std::error_code s = game.status(file, &st))
        fail("cannot back up " + file + ": " + s.message());
      if (st.kind != platform::file_kind::regular)
        fail("cannot back up " + file + ": not a regular file");
      const auto from = open_or_fail(game, file, platform::open_mode::read, file);
      // What was read, as it was when it was read.
      platform::file_status read;
      if (const std::error_code s = from->status(&read))
        fail("cannot back up " + file + ": " + s.message());
      const std::string copy_path = joined(partial, file);
      // The bits a game file may have: a file that anyone may write, or run, comes back
      // without those bits.
      backup_file copied;
      copied.name = file;
      copied.mode = read.mode & game_file_bits;
      copied.modified = read.modified;
      platform::file_status like = read;  // the game's owner and group, as all the store makes
      like.mode = copied.mode;
      like.owner = owner.owner;
      like.group = owner.group;
      // A file as the newest backup holds it (its size, mode, time and checksum) is linked to
      // that backup's copy: a second name of a backup's file, never of the game's.
      const auto same =
          std::find_if(newest_files.begin(), newest_files.end(), [&](const backup_file& f) {
            return f.name == file && f.size == read.size && f.mode == copied.mode &&
                   f.modified == read.modified;
          });
      if (same != newest_files.end() && checksum_of(*from, file) == same->checksum) {
        std::error_code linked;
        stdfs::create_hard_link(joined(newest, same->stored_name()),
                                joined(partial, same->stored_name()), linked);
        if (!linked) {
          list.files.push_back(*same);
          continue;
        }
      }
      if (const std::error_code s = from->seek(0)) fail("cannot read " + file + ": " + s.message());
      // A data file kept as its changes against the newest copy of it, when they take no more
      // than an eighth of the file; otherwise (and with no copy yet) a copy.
      if (const auto base = bases.find(file); base != bases.end()) {
        now.read(*from, file);
        copied.size = now.bytes().size();
        copied.checksum = checksum_of(now.bytes());
        const std::optional<std::vector<unsigned char>> changes =
            changes_against(backups, base->second, now.bytes(), &base_bytes);
        if (changes) {
          copied.base = base->second.base;
          copied.base_sequence = base->second.base_sequence;
          copied.stored_checksum = checksum_of(*changes);
          copied.stored_size = changes->size();
        }
        const std::string stored_path = joined(partial, copied.stored_name());
        write_whole(
            open_or_fail(*copies, copied.stored_name(), platform::open_mode::write, stored_path),
            stored_path, changes ? std::span<const unsigned char>(*changes) : now.bytes(), like);
        list.files.push_back(copied);
        continue;
      }
      copied.checksum =
          copy_into(*from, file, open_or_fail(*copies, file, platform::open_mode::write, copy_path),
                    copy_path, like);
      platform::file_status copy;
      if (const std::error_code s = copies->status(file, &copy))
        fail("cannot back up " + file + ": " + s.message());
      copied.size = copy.size;
      list.files.push_back(copied);
    }
    // The list last, then the name: a backup cut short has neither.
    write_small_file(*copies, manifest_name, manifest_text(list), owner,
                     joined(partial, manifest_name));
    if (const std::error_code w = copies->sync_directory())
      fail("cannot write " + partial + " to the disk: " + w.message());
    copies.reset();  // Windows renames no directory that is open
    if (stdfs::exists(stdfs::symlink_status(final_path, e)))
      fail("cannot name the backup " + final_path + ": something else took that name");
    stdfs::rename(partial, final_path, e);
    if (e) fail("cannot rename " + partial + " to " + final_path + ": " + e.message());
  } catch (const tool_failure&) {
    remove_backup_files(partial);
    throw;
  }
  if (const std::error_code s = open_plain(backups)->sync_directory())
    fail("cannot sync " + backups + ": " + s.message());
  return {final_path, sequence};
}

std::optional<backup_fault> verify_backup(const std::string& backup, const std::string& game) {
  return examine(backup, game, true).fault;
}

std::optional<backup_identity> identify_backup(const std::string& backup, const std::string& game) {
  const examined e = examine(backup, game, false);
  if (e.fault) return std::nullopt;
  return backup_identity{backup, e.list.sequence};
}

std::vector<backups_entry> list_backups(const std::string& backups) {
  const std::string id = game_identity(backups);
  std::vector<backups_entry> entries;
  std::error_code e;
  for (const auto& found : stdfs::directory_iterator(backups, e)) {
    backups_entry entry;
    entry.name = found.path().filename().string();
    if (is_store_file(entry.name)) continue;
    const std::string path = found.path().string();
    std::error_code k;
    const bool directory = stdfs::is_directory(found.symlink_status(k));
    if (directory && !id.empty()) {
      const examined ex = examine(path, id, false);
      if (!ex.fault) {
        entry.what = backups_entry::kind::complete;
        entry.sequence = ex.list.sequence;
        entry.made = ex.list.made;
        for (const backup_file& f : ex.list.files) {
          entry.bytes += f.size;
          entry.stored += f.base.empty() ? f.size : f.stored_size;
          if (!f.base.empty() &&
              std::find(entry.bases.begin(), entry.bases.end(), f.base) == entry.bases.end())
            entry.bases.push_back(f.base);
        }
      } else if (entry.name.ends_with(partial_ending(id)) &&
                 is_backup_name(
                     entry.name.substr(0, entry.name.size() - partial_ending(id).size()))) {
        entry.what = backups_entry::kind::cut_short;
      }
    }
    entries.push_back(entry);
  }
  if (e) fail("cannot list " + backups + ": " + e.message());
  std::sort(entries.begin(), entries.end(), [](const backups_entry& a, const backups_entry& b) {
    return std::tie(a.what, a.sequence, a.name) < std::tie(b.what, b.sequence, b.name);
  });
  return entries;
}

restore_plan plan_restore(const std::string& backup, platform::file_system& game,
                          const std::string& backups, bool other_game) {
  const examined checked = examine(backup, "", true);
  if (checked.fault) refuse(checked.fault->message);
  const std::string id = game_identity(backups);
  if (!other_game && id.empty())
    refuse("cannot tell whether " + backup + " is this game's: its backups " + backups +
           " hold no " + identity_name +
           " (name them with --to, or restore another game's backup "
           "with --other-game)");
  if (!other_game && checked.list.game != id)
    refuse(backup + " is a backup of another game (game " + checked.list.game.substr(0, 8) +
           ", this one's is " + id.substr(0, 8) + "; --other-game restores it all the same)");
  const auto copies = open_backup_or_fail(backup);

  // Everything is looked at before anything changes.
  restore_plan plan;
  plan.backup = backup;
  plan.held = checked.list.files;
  for (const backup_file& b : plan.held) {
    const std::string copy_path = joined(backup, b.name);
    platform::file_status now;
    if (const std::error_code e = game.status(b.name, &now)) {
      if (e != std::errc::no_such_file_or_directory)
        refuse("cannot restore " + b.name + ": " + e.message());
      plan.replace.push_back(b);
      continue;
    }
    if (now.kind != platform::file_kind::regular)
      refuse("cannot restore " + b.name + ": not a regular file in the game directory");
    if (now.size == b.size && (now.mode & game_file_bits) == b.mode && now.modified == b.modified) {
      const auto a = open_or_fail(*copies, b.name, platform::open_mode::read, copy_path);
      const auto g = open_or_fail(game, b.name, platform::open_mode::read, b.name);
      if (same_content(*a, copy_path, *g, b.name)) continue;  // as it was: untouched
    }
    if (write_protected(now)) refuse(b.name + " is write-protected and not as it was backed up");
    plan.replace.push_back(b);
  }
  for (const std::string& name : names_in(game, "the game directory")) {
    if (!is_game_file(name) || std::any_of(plan.held.begin(), plan.held.end(),
                                           [&](const backup_file& b) { return b.name == name; }))
      continue;
    platform::file_status now;
    if (const std::error_code e = game.status(name, &now))
      refuse("cannot restore " + name + ": " + e.message());
    if (now.kind != platform::file_kind::regular)
      refuse("cannot remove " + name + ": not a regular file");
    if (write_protected(now)) refuse(name + " is write-protected and not in the backup");
    plan.remove.push_back(name);
  }
  return plan;
}

void put_back(const restore_plan& plan, platform::file_system& game) {
  const auto copies = open_backup_or_fail(plan.backup);
  // vkdata's scratch files last: their names serve the replacements of the others.
  std::vector<const backup_file*> order;
  for (const backup_file& b : plan.replace) order.push_back(&b);
  std::stable_partition(order.begin(), order.end(),
                        [](const backup_file* b) { return is_known_name(b->name); });
  for (const backup_file* b : order) {
    const std::string copy_path = joined(plan.backup, b->name);
    const std::string scratch = b->name + std::string(scratch_suffix);
    // The copy's owner and group (the original's, where the backup was made as root), and the
    // original's permission bits and time.
    platform::file_status like;
    const auto from = open_or_fail(*copies, b->name, platform::open_mode::read, copy_path);
    if (const std::error_code st = from->status(&like))
      fail("cannot read " + copy_path + ": " + st.message());
    like.mode = b->mode;
    like.modified = b->modified;
    const std::string copied =
        copy_into(*from, copy_path,
                  open_or_fail(game, scratch, platform::open_mode::write, scratch), scratch, like);
    if (copied != b->checksum) {
      (void)game.remove(scratch);
      fail(copy_path + " changed while it was restored: its checksum is not the list's; " +
           b->name + " was not replaced");
    }
    if (const std::error_code e = game.rename_replace(scratch, b->name)) {
      (void)game.remove(scratch);
      fail("cannot rename " + scratch + " to " + b->name + ": " + e.message());
    }
  }
  // The game files made since the backup go, scratch files included.
  for (const std::string& name : plan.remove) {
    const std::error_code e = game.remove(name);
    // A scratch file of the replacements' may have had the name, where letter case plays no
    // part.
    if (e && e != std::errc::no_such_file_or_directory)
      fail("cannot remove " + name + ": " + e.message());
  }
  if (const std::error_code e = game.sync_directory())
    fail("cannot sync the game directory: " + e.message());
}

void restore_backup(const std::string& backup, platform::file_system& game,
                    const std::string& backups, bool other_game) {
  put_back(plan_restore(backup, game, backups, other_game), game);
}

namespace {

// This game's complete backups, the newest first.
std::vector<backups_entry> own_backups(const std::string& backups) {
  std::vector<backups_entry> own;
  for (const backups_entry& entry : list_backups(backups))
    if (entry.what == backups_entry::kind::complete) own.push_back(entry);
  std::reverse(own.begin(), own.end());
  return own;
}

bool same_place(const std::string& a, const std::string& b) {
  std::error_code e;
  return !b.empty() && stdfs::equivalent(a, b, e);
}

}  // namespace

void keep_newest_backups(const std::string& backups, std::size_t keep,
                         const std::string& keep_also) {
  const std::string id = game_identity(backups);
  if (id.empty()) return;  // none of this game's
  const std::vector<backups_entry> own = own_backups(backups);
  // The newest, the one still needed, and the bases of these.
  std::vector<std::string> staying;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (i < std::max<std::size_t>(keep, 1) || same_place(joined(backups, own[i].name), keep_also)) {
      staying.push_back(own[i].name);
      staying.insert(staying.end(), own[i].bases.begin(), own[i].bases.end());
    }
  for (const backups_entry& entry : own)
    if (std::find(staying.begin(), staying.end(), entry.name) == staying.end())
      remove_backup(backups, entry.name, id);
  for (const backups_entry& entry : list_backups(backups))
    if (entry.what == backups_entry::kind::cut_short)
      remove_backup_files(joined(backups, entry.name));
}

std::uint64_t make_room_for_backup(platform::file_system& game, const std::string& backups,
                                   const std::string& keep_also) {
  const std::string id = game_identity(backups);
  std::vector<backups_entry> own = id.empty() ? std::vector<backups_entry>() : own_backups(backups);
  std::uint64_t needed = backup_size(game, backups, false);
  if (room_at(backups) < needed) needed = backup_size(game, backups, true);
  std::uint64_t room = room_at(backups);
  // The oldest go first; the newest always stays, and so does the base of one that stays.
  const auto is_base = [&](const std::string& name) {
    return std::any_of(own.begin(), own.end(), [&](const backups_entry& other) {
      return std::find(other.bases.begin(), other.bases.end(), name) != other.bases.end();
    });
  };
  for (bool removed = true; room < needed && removed;) {
    removed = false;
    for (std::size_t i = own.size(); i-- > 1 && !removed;) {
      if (same_place(joined(backups, own[i].name), keep_also) || is_base(own[i].name)) continue;
      remove_backup(backups, own[i].name, id);
      own.erase(own.begin() + long(i));
      removed = true;
      room = room_at(backups);
    }
  }
  return room >= needed ? 0 : needed - room;
}

}  // namespace vk::data
