// Models of how BBS packages expand the codes of the display files they show, each written
// from the package's documentation and public source. Each lists the codes a text opens, and
// tells the codes that only colour the text from those that do more (show data, run a door,
// show a file, hang up, pause, clear the screen or move the cursor).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk::test::bbs {

struct opened_code {
  std::string code;
  bool colour_only = false;
};
using opened_codes = std::vector<opened_code>;

inline bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
inline bool is_hex(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// A printable ASCII character other than the space: the characters codes are named with.
inline bool is_printable(char c) {
  return c > ' ' && c < '\x7f';
}

// "@CODE@" as the @-code package reads it (its show_atcode): from an "@" to the next "@", no
// white space between, not starting with a digit; a code is a name (a letter first, arguments
// after ":") or a mouse hot spot ("~" or "`" first, which types its text when clicked). Every
// one does more than colour: @HANGUP@, @EXEC:...@, @TYPE:...@, @GOTOXY:...@, @PAUSE@, @CLS@.
// Ctrl-A and a character is its attribute code (colours, but also clear screen and pause).
inline opened_codes at_codes(std::string_view text) {
  opened_codes found;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\x01' && k + 1 < text.size()) {
      found.push_back({std::string(text.substr(k, 2)), false});
      continue;
    }
    if (text[k] != '@') continue;
    const std::size_t close = text.find('@', k + 1);
    if (close == std::string_view::npos) break;
    const std::string_view code = text.substr(k + 1, close - k - 1);
    if (code.empty() || code.find_first_of(" \t\r\n") != std::string_view::npos) continue;
    if (is_letter(code[0]) || code[0] == '~' || code[0] == '`') {
      found.push_back({"@" + std::string(code) + "@", false});
      k = close;
    }
  }
  return found;
}

// PCBoard-style: "@X" and two hexadecimal digits set the colour; "@NAME@" macros (a letter
// first, no white space, arguments after ":") show data or act: @CLS@, @HANGUP@, @MORE@,
// @PAUSE@, @POS:nn@, @DELAY:nn@, @BEEP@.
inline opened_codes pcboard_codes(std::string_view text) {
  opened_codes found;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '@') continue;
    if (k + 3 < text.size() && (text[k + 1] == 'X' || text[k + 1] == 'x') && is_hex(text[k + 2]) &&
        is_hex(text[k + 3])) {
      found.push_back({std::string(text.substr(k, 4)), true});
      k += 3;
      continue;
    }
    const std::size_t close = text.find('@', k + 1);
    if (close == std::string_view::npos) break;
    const std::string_view code = text.substr(k + 1, close - k - 1);
    if (code.empty() || !is_letter(code[0])) continue;
    bool plain = true;
    for (const char c : code) plain = plain && is_printable(c);
    if (!plain) continue;
    found.push_back({"@" + std::string(code) + "@", false});
    k = close;
  }
  return found;
}

// Mystic: "|" and two characters: |00 to |23 colours, every other pair a display code (|UH the
// caller's handle, |CL clear screen, |PA pause, |[X and |[Y move the cursor, |DE delay); "$"
// with a letter and two digits formats the next code (|$C##, $D##C, $L##, $R##).
inline opened_codes mystic_codes(std::string_view text) {
  opened_codes found;
  for (std::size_t k = 0; k + 2 < text.size(); ++k) {
    const char a = text[k + 1], b = text[k + 2];
    if (text[k] == '|' && is_printable(a) && is_printable(b)) {
      const bool colour = is_digit(a) && is_digit(b) && (a - '0') * 10 + (b - '0') <= 23;
      found.push_back({std::string(text.substr(k, 3)), colour});
      k += 2;
    } else if (text[k] == '$' && k + 3 < text.size() && is_upper(a) && is_digit(b) &&
               is_digit(text[k + 3])) {
      found.push_back({std::string(text.substr(k, 4)), false});
      k += 3;
    }
  }
  return found;
}

// ENiGMA½: pipe colour codes |00 to |23; MCI codes, "%" and two upper-case letters (%UN the
// caller's name, %BN the board's), some of which place input fields and menus of the screen.
inline opened_codes enigma_codes(std::string_view text) {
  opened_codes found;
  for (std::size_t k = 0; k + 2 < text.size(); ++k) {
    const char a = text[k + 1], b = text[k + 2];
    if (text[k] == '|' && is_digit(a) && is_digit(b) && (a - '0') * 10 + (b - '0') <= 23) {
      found.push_back({std::string(text.substr(k, 3)), true});
      k += 2;
    } else if (text[k] == '%' && is_upper(a) && is_upper(b)) {
      found.push_back({std::string(text.substr(k, 3)), false});
      k += 2;
    }
  }
  return found;
}

// WWIV: heart codes (Ctrl-C and a digit) and pipe codes (|#0 to |#9, |00 to |23) colour;
// Ctrl-P and the like are control bytes too.
inline opened_codes wwiv_codes(std::string_view text) {
  opened_codes found;
  for (std::size_t k = 0; k + 1 < text.size(); ++k) {
    if (text[k] == '\x03' && is_digit(text[k + 1])) {
      found.push_back({std::string(text.substr(k, 2)), true});
      ++k;
    } else if (text[k] == '|' && k + 2 < text.size() &&
               ((text[k + 1] == '#' && is_digit(text[k + 2])) ||
                (is_digit(text[k + 1]) && is_digit(text[k + 2])))) {
      found.push_back({std::string(text.substr(k, 3)), true});
      k += 2;
    }
  }
  return found;
}

// The codes among `codes` that do more than colour.
inline opened_codes commands_among(const opened_codes& codes) {
  opened_codes commands;
  for (const opened_code& c : codes)
    if (!c.colour_only) commands.push_back(c);
  return commands;
}

inline std::string listed(const opened_codes& codes) {
  std::string list;
  for (const opened_code& c : codes) list += (list.empty() ? "" : " ") + c.code;
  return list;
}

}  // namespace vk::test::bbs
