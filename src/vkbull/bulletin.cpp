#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "platform/replace.hpp"
#include "platform/text_stream.hpp"
#include "records.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {

std::string shown_name(const row& r) {
  std::string name(r.name.begin(), std::find(r.name.begin(), r.name.end(), '\0'));
  // Callers choose their names, and every caller's terminal shows the bulletin: a control
  // byte in a name would move the cursor, change colours or break the line, so it shows as
  // "?". Bytes above 0x7F are code page 437 glyphs and stay.
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return name;
}

bool opens_at_code(std::string_view name, std::size_t at) {
  if (at + 1 >= name.size() || name[at] != '@') return false;
  const char next = name[at + 1];
  // A letter begins a code's name; "~" and "`" begin a mouse hot spot, which types its text
  // for the caller who clicks it.
  if (!((next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '~' || next == '`'))
    return false;
  const std::size_t close = name.find_first_of("@ ", at + 1);
  return close != std::string_view::npos && name[close] == '@';
}

namespace {

constexpr const char* title = "                          Valdemorkhast Player Ranking\n";

// The BBS reads "@CODE@" in a display file as a command (hang up, run a door, show a file),
// and a name is the caller's own text: each "@" of a name that would open such a code is made
// inert. VKBULL.ANS writes the row's colour again right after it, which changes nothing on
// screen but leaves no letter behind the "@".
std::size_t append_ans_name(std::string& text, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    text += name[k];
    if (opens_at_code(name, k)) text += value_colour;
  }
  return name.size();
}

// VKBULL.MSG holds no escape sequence: such an "@" shows as "?" there, as control bytes do.
std::size_t append_msg_name(std::string& text, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) text += opens_at_code(name, k) ? '?' : name[k];
  return name.size();
}

// Fills the cell up to its width with spaces: texts are left-aligned.
void fill_to(std::string& text, std::size_t used, std::size_t width) {
  if (used < width) text.append(width - used, ' ');
}

// A number right-aligned in its width, in full when it is wider, as "%3d" and "%6lu" do.
void append_number(std::string& text, std::int64_t value, std::size_t width) {
  char digits[24];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  const std::size_t length = std::size_t(end - digits);
  if (length < width) text.append(width - length, ' ');
  text.append(digits, length);
}

// The line holds, in this order, the row's place right-aligned in 3, the name and the class
// text left-aligned in 42 and 7, the level right-aligned in 2, the experience and the rooms won
// right-aligned in 6 and 5.
void append_row(std::string& text, const bulletin_layout& layout, int place, const row& r) {
  const row_pieces& pieces = layout.row;
  text += pieces[0];
  append_number(text, place, 3);
  text += pieces[1];
  // The name's cell is filled by what shows on screen, not by the bytes written.
  fill_to(text, layout.append_name(text, shown_name(r)), 42);
  text += pieces[2];
  // A class the game does not name shows as an empty column.
  const std::string_view class_text = class_name(r.class_);
  text += class_text;
  fill_to(text, class_text.size(), 7);
  text += pieces[3];
  append_number(text, r.level, 2);
  text += pieces[4];
  append_number(text, r.experience, 6);
  text += pieces[5];
  append_number(text, r.rooms_won, 5);
  text += pieces[6];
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

}  // namespace

const bulletin_layout& ans_layout() {
  static const bulletin_layout layout{
      std::string("\x1b[1;31m") + title + "\x1b[1;34m" + frame_line("\xc9", "\xcb", "\xbb") +
          "  \xba \x1b[1;33m#\x1b[1;34m \xba\x1b[1;33m                Name                     "
          "\x1b[1;34m \xba\x1b[1;33m Class \x1b[1;34m\xba\x1b[1;33mLevel\x1b[1;34m\xba\x1b[1;33m "
          "Exp. \x1b[1;34m\xba\x1b[1;33mRooms\x1b[1;34m\xba\n" +
          frame_line("\xcc", "\xce", "\xb9"),
      {"  \xba\x1b[1;32m", "\x1b[1;34m\xba\x1b[1;32m", "\x1b[1;34m\xba\x1b[1;32m",
       "\x1b[1;34m\xba\x1b[1;32m ", "  \x1b[1;34m\xba\x1b[1;32m", "\x1b[1;34m\xba\x1b[1;32m",
       "\x1b[1;34m\xba\n"},
      append_ans_name,
      // The last bytes leave the caller's terminal in its usual colours; no line end follows.
      frame_line("\xc8", "\xca", "\xbc") + "\x1b[0m" + "\x1b[2;37m"};
  return layout;
}

const bulletin_layout& msg_layout() {
  static const std::string rule =
      "  +-------------------------------------------------------------------------+\n";
  static const bulletin_layout layout{
      title + rule +
          "  | # |                Name                      | Class |Level| Exp. |Rooms|\n" +
          "  |---|------------------------------------------|-------|-----|------|-----|\n",
      {"  |", "|", "|", "| ", "  |", "|", "|\n"},
      append_msg_name,
      rule};
  return layout;
}

std::string render_bulletin(const ranking& table, const bulletin_layout& layout) {
  std::string text = layout.head;
  int i = 0;
  for (const row& r : table) append_row(text, layout, ++i, r);
  return text + layout.tail;
}

std::string ans_bulletin(const ranking& table) {
  return render_bulletin(table, ans_layout());
}

std::string msg_bulletin(const ranking& table) {
  return render_bulletin(table, msg_layout());
}

namespace {

// Each bulletin is written whole to this file first and then put in its place, so that a
// caller never sees a bulletin cut short: a run that fails leaves the last good one.
constexpr const char* scratch_name = "VKBULL.TMP";

void write_bulletin(platform::file_system& fs, const std::string& name, const std::string& text) {
  const std::string cannot_open = "Error: Unable to open " + name + " file!\n";
  const std::string cannot_write = "Error: Unable to write " + name + " file!\n";
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(scratch_name, platform::open_mode::write, &f))
    fail(cannot_open, fs, scratch_name, e);
  platform::text_writer out(*f);
  if (const std::error_code e = out.write(text)) {
    f.reset();
    (void)fs.remove(scratch_name);
    fail(cannot_write, fs, scratch_name, e);
  }
  // The bulletin keeps its owner and mode; a write-protected one, or a link under its name,
  // keeps its place.
  std::error_code why;
  switch (
      platform::replace_with_scratch(fs, std::move(f), scratch_name, name, std::nullopt, &why)) {
    case platform::replace_step::done:
      return;
    case platform::replace_step::erase_target:
      (void)fs.remove(scratch_name);
      fail(cannot_open, fs, name, why);
    case platform::replace_step::write_scratch:
      (void)fs.remove(scratch_name);
      fail(cannot_write, fs, scratch_name, why);
    case platform::replace_step::changed_meanwhile:
    case platform::replace_step::rename:
      (void)fs.remove(scratch_name);
      fail(cannot_write, fs, name, why);
    case platform::replace_step::sync_directory:
      fail(cannot_write, fs, name, why);
  }
}

}  // namespace

void write_bulletins(platform::file_system& fs, const ranking& table) {
  // One after the other, never open together: VKBULL.ANS is complete before VKBULL.MSG.
  write_bulletin(fs, "VKBULL.ANS", ans_bulletin(table));
  write_bulletin(fs, "VKBULL.MSG", msg_bulletin(table));
}

}  // namespace vk::bull
