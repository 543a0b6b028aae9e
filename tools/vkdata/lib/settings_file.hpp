// VKGAME.DAT as the maintenance run reads it: its three values by the run's own reader, and
// beside them what the file holds in their places and after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::data {

// The names of the three values, in the order the file holds them.
inline constexpr std::array<std::string_view, 3> setting_names{"sessions_per_day",
                                                               "time_per_session", "max_days"};

// More is never shown or kept of what follows the values.
inline constexpr std::size_t most_settings_bytes = 64 * 1024;

struct settings_file {
  // The values as the maintenance run reads them, or the line it ends with.
  std::optional<maint::game_settings> values;
  std::string rejected;
  // Each value's sign and digits as they stand in the file, as many as stand there.
  std::array<std::string, 3> written;
  // The bytes after the third value, at most most_settings_bytes of them.
  std::string following;
  bool following_cut = false;
};

// Reads VKGAME.DAT of `fs`. Fails (tool_failure) only when it cannot be read at all for the
// listing of what it holds; the run's own refusal is in `rejected`.
settings_file read_settings(platform::file_system& fs);

std::int16_t setting_value(const maint::game_settings& s, std::size_t index);

// Whether the digits `written` read as `value`: false for 99999, which reads as -31073.
bool reads_as_written(std::string_view written, std::int16_t value);

}  // namespace vk::data
