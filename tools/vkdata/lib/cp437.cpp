#include "lib/cp437.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vk::data {
namespace {

// The characters of the bytes 0x80..0xFF; below them code page 437 is ASCII, control
// characters included.
constexpr std::array<char16_t, 128> upper_half = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct upper_byte {
  char16_t code;
  unsigned char byte;
};

// The upper half by character, for a binary search.
constexpr std::array<upper_byte, 128> by_character = [] {
  std::array<upper_byte, 128> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = {upper_half[i], static_cast<unsigned char>(0x80 + i)};
  std::sort(entries.begin(), entries.end(),
            [](const upper_byte& a, const upper_byte& b) { return a.code < b.code; });
  return entries;
}();

// The code page 437 byte of a character, or -1 when it has none.
int cp437_byte(char32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  const auto at = std::lower_bound(
      by_character.begin(), by_character.end(), code,
      [](const upper_byte& entry, char32_t wanted) { return entry.code < wanted; });
  return at != by_character.end() && at->code == code ? at->byte : -1;
}

// The length of the UTF-8 sequence that starts with `lead`, or 0 when none can.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character whose well-formed UTF-8 sequence starts `text`, and its length; a length of
// 0 when the sequence is cut short, overlong, a surrogate or beyond U+10FFFF.
std::size_t decode(std::string_view text, char32_t* code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = sequence_length(lead);
  if (length == 0 || length > text.size()) return 0;
  // The second byte's range: narrower after the leads that could otherwise be overlong, a
  // surrogate or too large.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  auto value = char32_t(length == 1 ? lead : lead & (0x7F >> length));
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (i == 1 ? b < low || b > high : (b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  *code = value;
  return length;
}

// A tag character (U+E0000..U+E007F) is invisible; code page 437 drops it.
bool is_tag(char32_t code) {
  return code >= 0xE0000 && code <= 0xE007F;
}

void append_utf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {  // every character of the table is below U+10000
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(b < 0x80 ? char32_t(b) : char32_t(upper_half[b - 0x80]), &text);
  }
  return text;
}

std::string cp437_to_printable(std::string_view bytes) {
  std::string shown;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    const auto b = end ? 0 : static_cast<unsigned char>(bytes[i]);
    if (!end && b >= 0x20 && b != 0x7F) continue;
    shown += cp437_to_utf8(bytes.substr(from, i - from));
    if (!end) {
      shown += '^';
      shown += b == 0x7F ? '?' : static_cast<char>(b + 0x40);
    }
    from = i + 1;
  }
  return shown;
}

cp437_encoding utf8_to_cp437(std::string_view text) {
  cp437_encoding result;
  std::size_t done = 0;
  while (done < text.size()) {
    char32_t code = 0;
    const std::size_t length = decode(text.substr(done), &code);
    if (length == 0) break;
    if (!is_tag(code)) {
      const int byte = cp437_byte(code);
      if (byte < 0) break;
      result.bytes += static_cast<char>(byte);
    }
    done += length;
  }
  if (done == text.size()) {
    result.ok = true;
    return result;
  }
  result.bytes.clear();
  const std::string_view rest = text.substr(done);
  const std::size_t length = sequence_length(static_cast<unsigned char>(rest[0]));
  bool whole = length > 0 && length <= rest.size();
  for (std::size_t i = 1; whole && i < length; ++i)
    whole = (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80;
  if (!whole) {
    result.why = "it is not valid UTF-8";
    return result;
  }
  // Decode the one character to name it by its code point.
  const auto lead = static_cast<unsigned char>(rest[0]);
  char32_t code = char32_t(length == 1 ? lead : lead & (0x7F >> length));
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
  result.why =
      "code page 437 has no \"" + std::string(rest.substr(0, length)) + "\" (" + name + ")";
  return result;
}

}  // namespace vk::data
