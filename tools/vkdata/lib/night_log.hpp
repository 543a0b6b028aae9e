// The log of the nights: one line a night, every text in it quoted and escaped, so that no
// byte of a name or a path can end a line or fake a field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::data {

// `text` between double quotes, with the quote, the backslash and every control byte escaped
// (\" \\ \n \r \t, \xNN for the rest) and every byte that is not part of valid UTF-8 written
// as \xNN: the result is one line of UTF-8 whatever `text` holds.
std::string quote_text(std::string_view text);

// A player's name (code page 437, as the game stores it) quoted as above.
std::string quoted_name(std::string_view cp437);

// Appends `line` and the line end (CR LF on Windows) to the log `path`, and syncs it. The log
// is opened in its directory without following a link and must be a regular file; a new log
// is created exclusively (and, as root, given the owner and group of `like_owner`'s
// directory). Fails (tool_failure) with one line naming the log.
void append_log_line(const std::string& path, const std::string& line, const std::string& owner_of);

// The start of the last complete night the log `path` tells of: its time stamp as logged,
// and its seconds since the epoch where the system's clock can count them (a 32-bit clock
// ends in 2038); none when the log tells of none or cannot be read.
struct logged_start {
  std::string stamp;
  std::optional<std::int64_t> seconds;
};
std::optional<logged_start> last_complete_night(const std::string& path);

// Whether the log's last line is the complete line of the night that started at `started`
// (the time stamp a journal holds).
bool log_tells_complete(const std::string& path, const std::string& started);

// The local time stamp of `seconds` since the epoch, as the log's lines begin.
std::string log_time(std::int64_t seconds);

}  // namespace vk::data
