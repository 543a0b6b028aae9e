#include <cstdio>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "failure.hpp"
#include "platform/text_stream.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {
namespace {

constexpr const char* title = "                          Valdemorkhast Player Ranking\n";

// The class text of a row. A class the game does not name shows as an empty column.
const char* class_text(std::int16_t code) {
  switch (code) {
    case 1:
      return "Warrior";
    case 2:
      return "Cleric";
    case 3:
      return "Wizard";
    default:
      return "";
  }
}

// Callers choose their names, and every caller's terminal shows the bulletin: a control
// byte in a name would move the cursor, change colours or break the line, so it shows as
// "?". Bytes above 0x7F are code page 437 glyphs and stay.
std::string shown_name(const row& r) {
  std::string name(r.name.data());
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return name;
}

// A frame line of VKBULL.ANS: corners and joints around the six columns, filled with ═.
std::string frame_line(const char* left, const char* joint, const char* right) {
  constexpr std::size_t widths[] = {3, 42, 7, 5, 6, 5};
  std::string line = std::string("  ") + left;
  for (std::size_t column = 0; column < std::size(widths); ++column) {
    if (column > 0) line += joint;
    line.append(widths[column], '\xcd');
  }
  return line + right + "\n";
}

// Appends one formatted line. Every value of a row has a bounded number of digits, so a
// line always fits the buffer it was formatted in; a wide value is never cut.
void append_line(std::string& text, const char* line, int length, std::size_t capacity) {
  if (length < 0 || std::size_t(length) >= capacity) throw std::length_error("bulletin line");
  text.append(line, std::size_t(length));
}

}  // namespace

std::string ans_bulletin(const ranking& table) {
  std::string text = "\x1b[1;31m";
  text += title;
  text += "\x1b[1;34m";
  text += frame_line("\xc9", "\xcb", "\xbb");
  text +=
      "  \xba \x1b[1;33m#\x1b[1;34m \xba\x1b[1;33m                Name                     "
      "\x1b[1;34m \xba\x1b[1;33m Class \x1b[1;34m\xba\x1b[1;33mLevel\x1b[1;34m\xba\x1b[1;33m "
      "Exp. \x1b[1;34m\xba\x1b[1;33mRooms\x1b[1;34m\xba\n";
  text += frame_line("\xcc", "\xce", "\xb9");
  int i = 0;
  for (const row& r : table) {
    ++i;
    const char* temp = class_text(r.class_);
    char line[256];
    const int length = std::snprintf(
        line, sizeof line,
        "  \xba\x1b[1;32m%3d\x1b[1;34m\xba\x1b[1;32m%-42s\x1b[1;34m\xba\x1b[1;32m%-7s\x1b[1;34m"
        "\xba\x1b[1;32m %2d  \x1b[1;34m\xba\x1b[1;32m%6lu\x1b[1;34m\xba\x1b[1;32m%5lu\x1b[1;34m"
        "\xba\n",
        i, shown_name(r).c_str(), temp, int(r.level), static_cast<unsigned long>(r.experience),
        static_cast<unsigned long>(r.rooms_won));
    append_line(text, line, length, sizeof line);
  }
  text += frame_line("\xc8", "\xca", "\xbc");
  // The last bytes leave the caller's terminal in its usual colours; no line end follows.
  text += "\x1b[0m";
  text += "\x1b[2;37m";
  return text;
}

std::string msg_bulletin(const ranking& table) {
  constexpr const char* rule =
      "  +-------------------------------------------------------------------------+\n";
  std::string text = title;
  text += rule;
  text += "  | # |                Name                      | Class |Level| Exp. |Rooms|\n";
  text += "  |---|------------------------------------------|-------|-----|------|-----|\n";
  int i = 0;
  for (const row& r : table) {
    ++i;
    const char* temp = class_text(r.class_);
    char line[256];
    const int length = std::snprintf(line, sizeof line, "  |%3d|%-42s|%-7s| %2d  |%6lu|%5lu|\n", i,
                                     shown_name(r).c_str(), temp, int(r.level),
                                     static_cast<unsigned long>(r.experience),
                                     static_cast<unsigned long>(r.rooms_won));
    append_line(text, line, length, sizeof line);
  }
  text += rule;
  return text;
}

namespace {

// Creates or empties the bulletin and writes it whole. A bulletin that cannot be opened
// stays as it was; one that fails later is incomplete, and the run says so.
void write_bulletin(platform::file_system& fs, const std::string& name, const std::string& text) {
  std::unique_ptr<platform::file> f;
  if (fs.open(name, platform::open_mode::write, &f))
    fail("Error: Unable to open " + name + " file!\n");
  platform::text_writer out(*f);
  if (out.write(text) || f->close()) fail("Error: Unable to write " + name + " file!\n");
}

}  // namespace

void write_bulletins(platform::file_system& fs, const ranking& table) {
  // One after the other, never open together: VKBULL.ANS is complete before VKBULL.MSG.
  write_bulletin(fs, "VKBULL.ANS", ans_bulletin(table));
  write_bulletin(fs, "VKBULL.MSG", msg_bulletin(table));
}

}  // namespace vk::bull
