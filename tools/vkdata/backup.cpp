#include "backup.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "game_directory.hpp"
#include "records.hpp"
#include "tool_failure.hpp"

namespace vk::data {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view game_names[] = {
    "VKGAME.DAT", "PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT",  "VKBET.DAT", "VKMSG.DAT", "VKLOG.DAT",
    "VKYLOG.DAT", "VKBULL.ANS", "VKBULL.MSG", "VKBULL.TMP", "NEW.DAT",   "TEMP.DAT"};

// vkdata's own scratch files: a data file's name and this.
constexpr std::string_view scratch_suffix = ".vkdata-new";

// The list of a backup's files, written last: a directory without it is no backup.
constexpr const char* manifest_name = "vkdata-backup";
constexpr std::string_view manifest_title = "vkdata backup";

// A backup being made, until it is whole.
constexpr std::string_view partial_suffix = ".partial";

bool is_known_name(std::string_view name) {
  return std::any_of(std::begin(game_names), std::end(game_names),
                     [&](std::string_view g) { return same_ignoring_ascii_case(name, g); });
}

// One file of a backup, as the manifest lists it.
struct backed_up {
  std::string name;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
};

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

std::unique_ptr<platform::file> open_file(platform::file_system& fs, const std::string& name,
                                          platform::open_mode mode, const std::string& path) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(name, mode, &f))
    fail("cannot " + std::string(mode == platform::open_mode::read ? "open " : "create ") + path +
         ": " + e.message());
  return f;
}

// Copies the open file `from` to the new file `to` in pieces, gives the copy the permission
// bits of `like`, and syncs and closes it. Returns how many bytes it copied.
std::uint64_t copy_into(platform::file& from, const std::string& from_path,
                        std::unique_ptr<platform::file> to, const std::string& to_path,
                        const platform::file_status& like) {
  std::vector<unsigned char> chunk(platform::large_transfer);
  std::uint64_t copied = 0;
  for (;;) {
    const platform::read_result got = from.read(chunk);
    if (got.error) fail("cannot read " + from_path + ": " + got.error.message());
    if (const std::error_code e = to->write({chunk.data(), got.got}))
      fail("cannot write " + to_path + ": " + e.message());
    copied += got.got;
    if (got.got < chunk.size()) break;
  }
  std::error_code e = to->take_owner_and_mode(like);
  if (!e) e = to->sync();
  if (!e) e = to->close();
  if (e) fail("cannot write " + to_path + " to the disk: " + e.message());
  return copied;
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

[[noreturn]] void no_file_in(const std::string& backup, const std::string& line) {
  fail(backup + "/" + manifest_name + ": no file in the line \"" + line +
       "\"; nothing was restored");
}

std::vector<backed_up> read_manifest(const std::string& backup) {
  std::string text;
  try {
    text = [&] {
      const auto fs = open_plain(backup);
      const auto f = open_file(*fs, manifest_name, platform::open_mode::read, backup);
      std::string content;
      std::vector<unsigned char> chunk(4096);
      for (;;) {
        const platform::read_result got = f->read(chunk);
        if (got.error) fail("cannot read " + backup + ": " + got.error.message());
        content.append(reinterpret_cast<const char*>(chunk.data()), got.got);
        if (got.got < chunk.size()) return content;
      }
    }();
  } catch (const tool_failure&) {
    fail(backup + " is no backup made by vkdata backup (no " + manifest_name +
         " in it); nothing was restored");
  }
  std::istringstream lines(text);
  std::string title;
  std::getline(lines, title);
  if (title != manifest_title)
    fail(backup + "/" + manifest_name + " is no backup's list; nothing was restored");
  std::vector<backed_up> files;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    backed_up b;
    words >> std::oct >> b.mode >> std::dec >> b.size >> b.name;
    if (!words || !is_game_file(b.name)) no_file_in(backup, line);
    files.push_back(b);
  }
  return files;
}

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

bool write_protected(const platform::file_status& st) {
  return (st.mode & 0200) == 0;
}

}  // namespace

std::string local_time(const char* format) {
  const std::time_t now = std::time(nullptr);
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

std::string make_backup(platform::file_system& game, const std::string& backups) {
  std::error_code e;
  stdfs::create_directories(backups, e);
  if (e) fail("cannot create " + backups + ": " + e.message());

  // A new directory for this backup alone, whose name sorts after those of the backups made
  // before it in the same second, kept or removed: "-01" and on after the time.
  const std::string stamp = local_time("%Y-%m-%d_%H%M%S");
  int next = 0;
  for (const auto& entry : stdfs::directory_iterator(backups, e)) {
    std::string made = entry.path().filename().string();
    if (made.ends_with(partial_suffix)) made.resize(made.size() - partial_suffix.size());
    if (!is_backup_name(made) || !made.starts_with(stamp)) continue;
    next = std::max(next,
                    made.size() == stamp.size() ? 1 : std::stoi(made.substr(stamp.size() + 1)) + 1);
  }
  std::string name;
  for (int n = next; n < 100 && name.empty(); ++n) {
    std::string candidate = stamp;
    if (n > 0) candidate += (n < 10 ? "-0" : "-") + std::to_string(n);
    if (stdfs::exists(stdfs::path(backups) / candidate, e)) continue;
    if (stdfs::create_directory(stdfs::path(backups) / (candidate + std::string(partial_suffix)),
                                e))
      name = candidate;
  }
  if (name.empty()) fail("cannot create a backup directory in " + backups);
  const std::string partial =
      (stdfs::path(backups) / (name + std::string(partial_suffix))).string();
  std::string final_path = (stdfs::path(backups) / name).string();

  // A backup that cannot be made whole goes at once.
  try {
    const auto copies = open_plain(partial);
    std::string manifest = std::string(manifest_title) + "\n";
    for (const std::string& file : names_in(game, "the game directory")) {
      if (!is_game_file(file)) continue;
      platform::file_status st;
      if (const std::error_code s = game.status(file, &st))
        fail("cannot back up " + file + ": " + s.message());
      if (st.kind != platform::file_kind::regular)
        fail("cannot back up " + file + ": not a regular file");
      const auto from = open_file(game, file, platform::open_mode::read, file);
      const std::string copy_path = (stdfs::path(partial) / file).string();
      const std::uint64_t size =
          copy_into(*from, file, open_file(*copies, file, platform::open_mode::write, copy_path),
                    copy_path, st);
      std::array<char, 16> mode{};
      std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(st.mode & 07777));
      manifest += std::string(mode.data()) + " " + std::to_string(size) + " " + file + "\n";
    }
    // The list last, then the name: a backup cut short has neither.
    const auto list = open_file(*copies, manifest_name, platform::open_mode::write, partial);
    const auto* data = reinterpret_cast<const unsigned char*>(manifest.data());
    std::error_code w = list->write({data, manifest.size()});
    if (!w) w = list->sync();
    if (!w) w = list->close();
    if (!w) w = copies->sync_directory();
    if (w) fail("cannot write " + partial + " to the disk: " + w.message());
  } catch (const tool_failure&) {
    stdfs::remove_all(partial, e);
    throw;
  }
  stdfs::rename(partial, final_path, e);
  if (e) fail("cannot rename " + partial + " to " + final_path + ": " + e.message());
  if (const std::error_code s = open_plain(backups)->sync_directory())
    fail("cannot sync " + backups + ": " + s.message());
  return final_path;
}

void restore_backup(const std::string& backup, platform::file_system& game) {
  const std::vector<backed_up> files = read_manifest(backup);
  const auto copies = open_plain(backup);

  // Everything is looked at before anything changes.
  std::vector<const backed_up*> to_replace;
  for (const backed_up& b : files) {
    const std::string copy_path = backup + "/" + b.name;
    platform::file_status copy;
    if (const std::error_code e = copies->status(b.name, &copy))
      fail("cannot open " + copy_path + ": " + e.message() + "; nothing was restored");
    if (copy.kind != platform::file_kind::regular || copy.size != b.size)
      fail(copy_path + " is not as it was backed up; nothing was restored");
    platform::file_status now;
    if (const std::error_code e = game.status(b.name, &now)) {
      if (e != std::errc::no_such_file_or_directory)
        fail("cannot restore " + b.name + ": " + e.message() + "; nothing was restored");
      to_replace.push_back(&b);
      continue;
    }
    if (now.kind == platform::file_kind::regular && now.size == b.size &&
        (now.mode & 07777) == b.mode) {
      const auto a = open_file(*copies, b.name, platform::open_mode::read, copy_path);
      const auto g = open_file(game, b.name, platform::open_mode::read, b.name);
      if (same_content(*a, copy_path, *g, b.name)) continue;  // as it was: untouched
    }
    if (now.kind != platform::file_kind::regular)
      fail("cannot restore " + b.name + ": not a regular file; nothing was restored");
    if (write_protected(now))
      fail(b.name + " is write-protected and not as it was backed up; nothing was restored");
    to_replace.push_back(&b);
  }
  const auto in_backup = [&](const std::string& name) {
    return std::any_of(files.begin(), files.end(),
                       [&](const backed_up& b) { return b.name == name; });
  };
  for (const std::string& name : names_in(game, "the game directory")) {
    if (!is_game_file(name) || in_backup(name)) continue;
    platform::file_status now;
    if (!game.status(name, &now) && now.kind == platform::file_kind::regular &&
        write_protected(now))
      fail(name + " is write-protected and not in the backup; nothing was restored");
  }

  // vkdata's scratch files last: their names serve the replacements of the others.
  std::stable_partition(to_replace.begin(), to_replace.end(),
                        [](const backed_up* b) { return is_known_name(b->name); });
  for (const backed_up* b : to_replace) {
    const std::string copy_path = backup + "/" + b->name;
    const std::string scratch = b->name + std::string(scratch_suffix);
    // The copy's owner and group (the original's, where the backup was made as root), and the
    // original's permission bits.
    platform::file_status like;
    const auto from = open_file(*copies, b->name, platform::open_mode::read, copy_path);
    if (const std::error_code st = from->status(&like))
      fail("cannot read " + copy_path + ": " + st.message());
    like.mode = b->mode;
    copy_into(*from, copy_path, open_file(game, scratch, platform::open_mode::write, scratch),
              scratch, like);
    if (const std::error_code e = game.rename_replace(scratch, b->name)) {
      (void)game.remove(scratch);
      fail("cannot rename " + scratch + " to " + b->name + ": " + e.message());
    }
  }
  // The game files made since the backup go, scratch files included.
  for (const std::string& name : names_in(game, "the game directory")) {
    if (!is_game_file(name) || in_backup(name)) continue;
    if (const std::error_code e = game.remove(name))
      fail("cannot remove " + name + ": " + e.message());
  }
  if (const std::error_code e = game.sync_directory())
    fail("cannot sync the game directory: " + e.message());
}

void keep_newest_backups(const std::string& backups, std::size_t keep) {
  std::vector<std::string> dated, partial;
  std::error_code e;
  for (const auto& entry : stdfs::directory_iterator(backups, e)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory(e)) continue;
    if (is_backup_name(name)) dated.push_back(name);
    if (name.size() > partial_suffix.size() &&
        is_backup_name(std::string_view(name).substr(0, name.size() - partial_suffix.size())) &&
        name.ends_with(partial_suffix))
      partial.push_back(name);
  }
  if (e) fail("cannot list " + backups + ": " + e.message());
  std::sort(dated.begin(), dated.end(), std::greater<>());
  if (dated.size() > keep) partial.insert(partial.end(), dated.begin() + long(keep), dated.end());
  for (const std::string& name : partial) {
    stdfs::remove_all(stdfs::path(backups) / name, e);
    if (e)
      fail("cannot remove the old backup " + (stdfs::path(backups) / name).string() + ": " +
           e.message());
  }
}

}  // namespace vk::data
