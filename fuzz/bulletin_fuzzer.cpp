// The bulletin run over a player file built from the input, compared byte for byte with the
// bulletins as their formats describe them, with every line as wide as its format makes it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/kit/memory_file_system.hpp"
#include "records.hpp"
#include "vkbull/vkbull.hpp"

namespace {

using vk::fuzz::require;
using vk::memory::directory_state;

// One ranked player as the table prints it: the name is already cut and cleaned by ranking_of,
// while the numbers stay raw, so require_widths can count their digits and class_ becomes text at
// print time.
struct shown_row {
  std::string name;
  std::int16_t class_;
  std::int16_t level;
  std::uint32_t experience, rooms_won;
};

// Called with a highest of 3 for experience and rooms won, so that players often tie and the later
// sort keys, or the file order, have to decide.
template <typename T>
T small_or_any(FuzzedDataProvider& in, T highest) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<T>(0, highest) : in.ConsumeIntegral<T>();
}

std::string build_players(FuzzedDataProvider& in) {
  using namespace vk;
  std::string file;
  // Up to 230 records go past the 199 that are shown, so the cut is reached too. The count stops
  // early once the input is used up.
  for (int n = in.ConsumeIntegralInRange<int>(0, 230); n > 0 && in.remaining_bytes() > 0; --n) {
    player pc;
    // Filler for the bytes no field below sets. It depends on n, so records differ: with n = 230
    // byte 0 is 230, and byte 2 is 26 + 230 = 256, which wraps to 0.
    for (std::size_t i = 0; i < player::size; ++i)
      pc.bytes[i] = (unsigned char)(i * 13 + std::size_t(n));
    // Any bytes: control bytes, bytes above 0x7F, names that fill the field without a
    // terminator.
    const std::string name = in.ConsumeRandomLengthString(player_fields::pc_name.width);
    std::copy(name.begin(), name.end(), pc.bytes.begin() + player_fields::pc_name.offset);
    // The zero is written when the name leaves room for it; after a name of full width it would
    // land outside the field.
    if (name.size() < player_fields::pc_name.width)
      pc.bytes[player_fields::pc_name.offset + name.size()] = 0;
    // Classes 1 to 3 have a text; 0 and 4 lie just outside and must show a blank cell.
    pc.set(player_fields::class_, in.ConsumeBool()
                                      ? std::int16_t(in.ConsumeIntegralInRange<int>(0, 4))
                                      : in.ConsumeIntegral<std::int16_t>());
    // The level cell holds two characters, so -9 and 99 still fit, while -11, -10, 100 and 101
    // make the line one wider.
    pc.set(player_fields::level, in.ConsumeBool()
                                     ? std::int16_t(in.ConsumeIntegralInRange<int>(-11, 101))
                                     : in.ConsumeIntegral<std::int16_t>());
    pc.set(player_fields::experience, small_or_any<std::uint32_t>(in, 3));
    pc.set(player_fields::rooms_won, small_or_any<std::uint32_t>(in, 3));
    file.append(reinterpret_cast<const char*>(pc.bytes.data()), player::size);
  }
  // Loose bytes at the end of the file: ranking_of takes whole records, so a piece shorter than a
  // record must not become a row.
  if (in.ConsumeBool())
    file += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 833));
  return file;
}

// The ranking: every whole record, highest level first, then highest experience, then most
// rooms won; equal players in file order. The best 199 are shown.
std::vector<shown_row> ranking_of(const std::string& file) {
  using namespace vk;
  std::vector<shown_row> rows;
  for (std::size_t at = 0; at + record <= file.size(); at += record) {
    player pc;
    std::copy_n(file.begin() + std::ptrdiff_t(at), record, pc.bytes.begin());
    // The name column holds 41 characters; a control byte would drive the caller's
    // terminal, so it shows as "?".
    std::string name(pc.text(player_fields::pc_name).substr(0, 41));
    // The cast matters where char is signed: 0xE1 would be negative there, count as below 0x20 and
    // wrongly turn into "?".
    for (char& c : name)
      if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    rows.push_back({name, pc.get(player_fields::class_), pc.get(player_fields::level),
                    pc.get(player_fields::experience), pc.get(player_fields::rooms_won)});
  }
  // The sort must be stable: for players equal in all three keys the comparison is false both
  // ways, and their file order has to survive.
  std::stable_sort(rows.begin(), rows.end(), [](const shown_row& a, const shown_row& b) {
    if (a.level != b.level) return a.level > b.level;
    if (a.experience != b.experience) return a.experience > b.experience;
    return a.rooms_won > b.rooms_won;
  });
  // Cut after sorting; cut before, a strong player late in the file would be lost.
  if (rows.size() > 199) rows.resize(199);
  return rows;
}

const char* class_text(std::int16_t c) {
  return c == 1 ? "Warrior" : c == 2 ? "Cleric" : c == 3 ? "Wizard" : "";
}

// Both row formats must take number, name, class, level, experience and rooms won in this order.
// The casts give %d and %lu the types they expect. The longest row, a coloured one with all its
// numbers at full length, stays under 200 bytes, so n is the true length and line is never cut.
std::string format(const char* f, int i, const shown_row& r) {
  char line[512];
  const int n =
      std::snprintf(line, sizeof line, f, i, r.name.c_str(), class_text(r.class_), int(r.level),
                    (unsigned long)r.experience, (unsigned long)r.rooms_won);
  return std::string(line, std::size_t(n));
}

// Puts a carriage return before each newline. It must run once, over the finished text, since a
// second pass would double the returns.
std::string text_mode(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A border line whose runs of 3, 42, 7, 5, 6 and 5 match the row cells. With two spaces, two
// corners and five joints that makes 77 columns.
std::string frame(char left, char joint, char right) {
  std::string line = "  ";
  line += left;
  line += std::string(3, '\xcd') + joint + std::string(42, '\xcd') + joint +
          std::string(7, '\xcd') + joint + std::string(5, '\xcd') + joint + std::string(6, '\xcd') +
          joint + std::string(5, '\xcd') + right + "\n";
  return line;
}

const char* const title = "                          Valdemorkhast Player Ranking\n";

shown_row with_name(shown_row r, std::string name) {
  r.name = std::move(name);
  return r;
}

// A BBS reads "@CODE@" in a display file as a command, and a name is the caller's own text:
// an "@" followed by a letter (or by "~" or "`", a mouse hot spot) with a later "@" of the
// name before any space opens such a code, and the bulletins make it inert.
bool opens_code(const std::string& name, std::size_t at) {
  if (name[at] != '@' || at + 1 >= name.size()) return false;
  const unsigned char next = (unsigned char)name[at + 1];
  if (!std::isalpha(next) && next != '~' && next != '`') return false;
  for (std::size_t k = at + 1; k < name.size(); ++k) {
    if (name[k] == ' ') return false;
    if (name[k] == '@') return true;
  }
  return false;
}

// VKBULL.ANS: the row's value colour again after each such "@", which shows nothing; the
// cell is padded to 42 characters on screen.
std::string ans_cell(const std::string& name) {
  std::string cell;
  for (std::size_t k = 0; k < name.size(); ++k) {
    cell += name[k];
    if (opens_code(name, k)) cell += "\x1b[1;32m";
  }
  return cell + std::string(42 - std::min<std::size_t>(name.size(), 42), ' ');
}

// VKBULL.MSG: each such "@" as "?".
std::string msg_cell(const std::string& name) {
  std::string cell = name;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (opens_code(name, k)) cell[k] = '?';
  return cell;
}

std::string expected_ans(const std::vector<shown_row>& rows) {
  std::string t = std::string("\x1b[1;31m") + title + "\x1b[1;34m" + frame('\xc9', '\xcb', '\xbb');
  t += "  \xba \x1b[1;33m#\x1b[1;34m \xba\x1b[1;33m                Name                     "
       "\x1b[1;34m \xba\x1b[1;33m Class \x1b[1;34m\xba\x1b[1;33mLevel\x1b[1;34m\xba\x1b[1;33m"
       " Exp. \x1b[1;34m\xba\x1b[1;33mRooms\x1b[1;34m\xba\n";
  t += frame('\xcc', '\xce', '\xb9');
  for (std::size_t i = 0; i < rows.size(); ++i)
    t += format(
        "  \xba\x1b[1;32m%3d\x1b[1;34m\xba\x1b[1;32m%-42s\x1b[1;34m\xba\x1b[1;32m%-7s"
        "\x1b[1;34m\xba\x1b[1;32m %2d  \x1b[1;34m\xba\x1b[1;32m%6lu\x1b[1;34m\xba"
        "\x1b[1;32m%5lu\x1b[1;34m\xba\n",
        int(i + 1), with_name(rows[i], ans_cell(rows[i].name)));
  return text_mode(t + frame('\xc8', '\xca', '\xbc') + "\x1b[0m" + "\x1b[2;37m");
}

std::string expected_msg(const std::vector<shown_row>& rows) {
  const std::string rule = "  +" + std::string(73, '-') + "+\n";
  std::string t = title + rule +
                  "  | # |                Name                      | Class |Level| Exp. |Rooms|\n"
                  "  |---|------------------------------------------|-------|-----|------|-----|\n";
  for (std::size_t i = 0; i < rows.size(); ++i)
    t += format("  |%3d|%-42s|%-7s| %2d  |%6lu|%5lu|\n", int(i + 1),
                with_name(rows[i], msg_cell(rows[i].name)));
  return text_mode(t + rule);
}

// A minus sign counts as well: -11 gives 3.
std::size_t digits(long long v) {
  return std::to_string(v).size();
}

// Every line of a bulletin, escape sequences left out, is 77 characters wide on screen, and
// a row grows only by the digits that do not fit their cells.
void require_widths(const std::string& bulletin, const std::vector<shown_row>& rows) {
  std::vector<std::size_t> widths;
  std::size_t width = 0;
  for (std::size_t at = 0; at < bulletin.size(); ++at) {
    if (bulletin[at] == '\x1b') {
      // Moves to the closing m; the loop's own step then goes past it, so the sequence adds no
      // width.
      at = bulletin.find('m', at);
      continue;
    }
    if (bulletin.compare(at, 2, "\r\n") == 0) {
      widths.push_back(width);
      width = 0;
      ++at;
      continue;
    }
    ++width;
  }
  // The five others are the title, the top border, the column heads, the line below them and the
  // bottom border. This also makes sure widths[0] exists.
  require(widths.size() == rows.size() + 5, "one line for each row and five others");
  require(widths[0] == 54, "the title line");
  for (std::size_t line = 1; line < widths.size(); ++line) {
    std::size_t wide = 77;
    // Rows start at index 4, so index 4 is rows[0] with number 1. Taking the larger of length and
    // cell size first keeps the unsigned subtraction from wrapping: experience 1234567 adds 7 - 6
    // = 1, experience 5 adds 0.
    if (line >= 4 && line < 4 + rows.size()) {
      const shown_row& r = rows[line - 4];
      wide += std::max<std::size_t>(digits((long long)line - 3), 3) - 3;
      wide += std::max<std::size_t>(digits(r.level), 2) - 2;
      wide += std::max<std::size_t>(digits(r.experience), 6) - 6;
      wide += std::max<std::size_t>(digits(r.rooms_won), 5) - 5;
    }
    require(widths[line] == wide, "a line as wide as its format makes it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  directory_state before;
  const bool has_players = in.ConsumeIntegralInRange<int>(0, 15) != 0;
  if (in.ConsumeBool()) before["VKBULL.ANS"] = "yesterday";
  if (in.ConsumeBool()) before["VKBULL.MSG"] = "yesterday";
  if (has_players) before["PLAYER.DAT"] = build_players(in);

  vk::memory::memory_file_system fs(before);
  std::ostringstream out;
  const int status = vk::bull::run_bulletin(fs, out);
  const directory_state after = fs.visible();
  require(status == 0, "a bulletin run ends with status 0");
  if (!has_players) {
    require(out.str() == "No players to process for bulletin.\n", "the no-players message");
    require(after == before, "without players no bulletin changes");
    return 0;
  }
  require(out.str().empty(), "a bulletin run that succeeds prints nothing");
  require(after.at("PLAYER.DAT") == before.at("PLAYER.DAT"), "the player file is only read");
  require(after.size() == 3, "the bulletins and the player file, nothing else");
  const std::vector<shown_row> rows = ranking_of(before.at("PLAYER.DAT"));
  require_widths(after.at("VKBULL.ANS"), rows);
  require_widths(after.at("VKBULL.MSG"), rows);
  require(after.at("VKBULL.ANS") == expected_ans(rows), "VKBULL.ANS as its format describes it");
  require(after.at("VKBULL.MSG") == expected_msg(rows), "VKBULL.MSG as its format describes it");
  return 0;
}
