#include "lib/settings_file.hpp"

#include <memory>

#include "failure.hpp"
#include "lib/tool_failure.hpp"

namespace vk::data {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::int16_t setting_value(const maint::game_settings& s, std::size_t index) {
  return index == 0 ? s.sessions_per_day : index == 1 ? s.time_per_session : s.max_days;
}

bool reads_as_written(std::string_view written, std::int16_t value) {
  const bool negative = written.starts_with('-');
  if (negative || written.starts_with('+')) written.remove_prefix(1);
  while (written.size() > 1 && written.front() == '0') written.remove_prefix(1);
  if (written.size() > 5) return false;
  std::int32_t exact = 0;
  for (const char c : written) exact = exact * 10 + (c - '0');
  return (negative ? -exact : exact) == value;
}

settings_file read_settings(platform::file_system& fs) {
  settings_file s;
  try {
    s.values = maint::get_game_data(fs);
  } catch (const run_failure& failure) {
    s.rejected = failure.message;
    if (!s.rejected.empty() && s.rejected.back() == '\n') s.rejected.pop_back();
  }

  // The same reading over the bytes as they lie: a CR is dropped wherever it stands and a
  // Ctrl-Z ends the content, as the run's text reading does.
  std::unique_ptr<platform::file> f;
  if (fs.open("VKGAME.DAT", platform::open_mode::read, &f)) return s;
  std::string bytes(most_settings_bytes + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    const platform::read_result got =
        f->read({reinterpret_cast<unsigned char*>(bytes.data() + have), bytes.size() - have});
    if (got.error) return s;
    have += got.got;
    if (got.got == 0 || have == bytes.size()) break;
  }
  (void)f->close();  // only read
  bytes.resize(have);
  std::size_t at = 0;
  auto peek = [&]() -> int {
    while (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at == bytes.size() || bytes[at] == '\x1a') return -1;
    return static_cast<unsigned char>(bytes[at]);
  };
  std::size_t value_end = 0;  // just after the last digit read
  for (std::string& written : s.written) {
    while (peek() >= 0 && is_space(char(peek()))) ++at;
    if (peek() == '+' || peek() == '-') {
      written += char(peek());
      ++at;
    }
    if (peek() < 0 || !is_digit(char(peek()))) break;
    while (peek() >= 0 && is_digit(char(peek()))) {
      written += char(peek());
      value_end = ++at;
    }
  }
  s.following = bytes.substr(value_end);
  if (have > most_settings_bytes) {
    s.following.resize(s.following.size() -
                       std::min(s.following.size(), have - most_settings_bytes));
    s.following_cut = true;
  }
  return s;
}

}  // namespace vk::data
