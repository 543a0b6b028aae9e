// The settings reader over any VKGAME.DAT, compared with the C library's "%d" scanner.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "failure.hpp"
#include "fuzz_check.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "vkmaint/maintenance.hpp"

namespace {

using vk::fuzz::require;

const char* const messages[] = {
    "Error:  Could not read sessions per day from vkgame.dat file!\n",
    "Error: Could not read time per logon from vkgame.dat file!\n",
    "Error: Could not read max days from vkgame.dat file!\n",
};

// What the reader should make of the content: the three values, or the index of the first
// that cannot be read. A value of more digits than fit in an int is only known to be read.
struct expectation {
  int unreadable = -1;
  std::int16_t values[3] = {};
  bool exact[3] = {};
};

expectation expect(const std::string& raw) {
  // Text mode: carriage returns vanish and a Ctrl-Z ends the content. The C scanner stops
  // at a NUL byte where the reader sees a byte that is no digit: both end the value there.
  std::string text;
  for (char c : raw) {
    if (c == '\x1a' || c == '\0') break;
    if (c != '\r') text += c;
  }
  expectation e;
  const char* at = text.c_str();
  for (int i = 0; i < 3; ++i) {
    int value = 0, used = 0;
    if (std::sscanf(at, "%d%n", &value, &used) != 1) {
      e.unreadable = i;
      return e;
    }
    std::size_t digits = 0;
    for (const char* p = at; p < at + used; ++p) {
      if (*p >= '1' && *p <= '9') {
        digits = std::size_t(at + used - p);
        break;
      }
    }
    e.exact[i] = digits <= 9;
    e.values[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    at += used;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const vk::memory::directory_state before{{"VKGAME.DAT", content}};
  vk::memory::memory_file_system fs(before);
  std::optional<vk::maint::game_settings> got;
  std::string failure;
  try {
    got = vk::maint::get_game_data(fs);
  } catch (const vk::run_failure& f) {
    require(f.status == 1, "a failed settings read ends with status 1");
    failure = f.message;
  }
  require(fs.visible() == before, "the settings reader changes no file");

  const expectation e = expect(content);
  if (e.unreadable >= 0) {
    require(!got && failure == messages[e.unreadable], "the message names the unreadable value");
    return 0;
  }
  require(got.has_value(), "three readable values are read");
  const std::int16_t values[3] = {got->sessions_per_day, got->time_per_session, got->max_days};
  for (int i = 0; i < 3; ++i)
    require(!e.exact[i] || values[i] == e.values[i], "a value keeps its low 16 bits");
  return 0;
}
