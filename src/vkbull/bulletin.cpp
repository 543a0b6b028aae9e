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
namespace {

constexpr const char* title = "                          Valdemorkhast Player Ranking\n";

// Callers choose their names, and every caller's terminal shows the bulletin: a control
// byte in a name would move the cursor, change colours or break the line, so it shows as
// "?". Bytes above 0x7F are code page 437 glyphs and stay.
void append_shown_name(std::string& text, const row& r) {
  const std::size_t start = text.size();
  text.append(r.name.begin(), std::find(r.name.begin(), r.name.end(), '\0'));
  for (std::size_t k = start; k < text.size(); ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte < 0x20 || byte == 0x7F) text[k] = '?';
  }
}

// Fills the cell up to its width with spaces: texts are left-aligned.
void fill_to(std::string& text, std::size_t cell_start, std::size_t width) {
  const std::size_t used = text.size() - cell_start;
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

// What surrounds the six cells of a row line: before the first, between two, after the
// last. The line holds, in this order, the row's place right-aligned in 3, the name and the
// class text left-aligned in 42 and 7, the level right-aligned in 2, the experience and the
// rooms won right-aligned in 6 and 5.
using row_pieces = std::array<std::string_view, 7>;

constexpr row_pieces ans_row{
    "  \xba\x1b[1;32m",          "\x1b[1;34m\xba\x1b[1;32m",   "\x1b[1;34m\xba\x1b[1;32m",
    "\x1b[1;34m\xba\x1b[1;32m ", "  \x1b[1;34m\xba\x1b[1;32m", "\x1b[1;34m\xba\x1b[1;32m",
    "\x1b[1;34m\xba\n"};
constexpr row_pieces msg_row{"  |", "|", "|", "| ", "  |", "|", "|\n"};

void append_row(std::string& text, const row_pieces& pieces, int place, const row& r) {
  text += pieces[0];
  append_number(text, place, 3);
  text += pieces[1];
  std::size_t cell = text.size();
  append_shown_name(text, r);
  fill_to(text, cell, 42);
  text += pieces[2];
  cell = text.size();
  // A class the game does not name shows as an empty column.
  text += class_name(r.class_);
  fill_to(text, cell, 7);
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
  for (const row& r : table) append_row(text, ans_row, ++i, r);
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
  for (const row& r : table) append_row(text, msg_row, ++i, r);
  text += rule;
  return text;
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
