#include "lib/night_log.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "lib/backup.hpp"
#include "lib/cp437.hpp"
#include "lib/night_journal.hpp"
#include "lib/tool_failure.hpp"
#include "platform/file_system.hpp"

namespace vk::data {
namespace {

namespace stdfs = std::filesystem;

// How many bytes of valid UTF-8 begin at `at`: 0 where none does.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  std::size_t n = 0;
  std::uint32_t code = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) n = 2, code = b & 0x1F;
  if (b >= 0xE0 && b <= 0xEF) n = 3, code = b & 0x0F;
  if (b >= 0xF0 && b <= 0xF4) n = 4, code = b & 0x07;
  if (n == 0 || at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool shortest = (n == 3 && code >= 0x800) || (n == 4 && code >= 0x10000) || n == 2;
  if (!shortest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

constexpr const char* log_stamp = "%Y-%m-%d %H:%M:%S";
constexpr std::size_t stamp_size = 19;

std::optional<std::int64_t> seconds_of(const std::string& stamp) {
  std::tm t{};
  if (stamp.size() != stamp_size ||
      std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
    return std::nullopt;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  const std::time_t s = std::mktime(&t);
  if (s == std::time_t(-1)) return std::nullopt;
  return std::int64_t(s);
}

// The lines of the log, none when it cannot be read. Only a regular file is read.
std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  const stdfs::path p(path);
  std::unique_ptr<platform::file_system> dir;
  if (platform::open_directory(p.has_parent_path() ? p.parent_path().string() : ".", &dir))
    return lines;
  const std::string name = p.filename().string();
  platform::file_status st;
  if (dir->status(name, &st) || st.kind != platform::file_kind::regular) return lines;
  std::unique_ptr<platform::file> f;
  if (dir->open(name, platform::open_mode::read, &f)) return lines;
  std::string text;
  std::vector<unsigned char> chunk(platform::large_transfer);
  for (;;) {
    const platform::read_result got = f->read(chunk);
    if (got.error) return lines;
    text.append(reinterpret_cast<const char*>(chunk.data()), got.got);
    if (got.got < chunk.size()) break;
  }
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = end + 1;
  }
  return lines;
}

bool is_complete_line(const std::string& line) {
  return line.size() > stamp_size && line.compare(stamp_size, 11, " complete: ") == 0;
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8_length(text, i);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F || n == 0) {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02X", unsigned(b));
      out += hex.data();
    } else {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out + "\"";
}

std::string quoted_name(std::string_view cp437) {
  return quote_text(cp437_to_printable(cp437));
}

std::string log_time(std::int64_t seconds) {
  return local_time(log_stamp, seconds);
}

void append_log_line(const std::string& path, const std::string& line,
                     const std::string& owner_of) {
#ifdef _WIN32
  const std::string ended = line + "\r\n";
#else
  const std::string ended = line + "\n";
#endif
  const stdfs::path p(path);
  const std::string where = p.has_parent_path() ? p.parent_path().string() : ".";
  const std::string name = p.filename().string();
  std::unique_ptr<platform::file_system> dir;
  if (const std::error_code e = platform::open_directory(where, &dir))
    fail("cannot write the night's line to " + path + ": " + e.message());
  const auto failed = [&](const std::error_code& e) {
    fail("cannot write the night's line to " + path + ": " + e.message());
  };
  platform::file_status st;
  std::unique_ptr<platform::file> f;
  const std::error_code missing = dir->status(name, &st);
  if (!missing) {
    if (st.kind != platform::file_kind::regular)
      fail(path + " is " +
           std::string(st.kind == platform::file_kind::link ? "a link" : "not a regular file") +
           ": the night's line is not written through it; remove it");
    if (const std::error_code e = dir->open(name, platform::open_mode::update, &f)) failed(e);
    if (const std::error_code e = f->status(&st)) failed(e);
    if (const std::error_code e = f->seek(st.size)) failed(e);
  } else {
    if (missing != std::errc::no_such_file_or_directory) failed(missing);
    if (const std::error_code e = dir->open(name, platform::open_mode::write, &f)) failed(e);
    if (const std::error_code e = take_owner_of(*f, owner_of, 0644)) failed(e);
  }
  std::error_code e =
      f->write({reinterpret_cast<const unsigned char*>(ended.data()), ended.size()});
  if (!e) e = f->sync();
  if (!e) e = f->close();
  if (!e && missing) e = dir->sync_directory();
  if (e) failed(e);
}

std::optional<logged_start> last_complete_night(const std::string& path) {
  const std::vector<std::string> lines = log_lines(path);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (is_complete_line(*line)) {
      std::string stamp = line->substr(0, stamp_size);
      const std::optional<std::int64_t> seconds = seconds_of(stamp);
      return logged_start{std::move(stamp), seconds};
    }
  return std::nullopt;
}

bool log_tells_complete(const std::string& path, const std::string& started) {
  const std::vector<std::string> lines = log_lines(path);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->empty()) continue;
    return is_complete_line(*line) && line->compare(0, stamp_size, started) == 0;
  }
  return false;
}

}  // namespace vk::data
