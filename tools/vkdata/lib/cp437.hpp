// The game writes its texts in code page 437; the tool shows and takes them as UTF-8.
// The conversion is a table of the 256 characters of code page 437 (cp437.cpp).
#pragma once

#include <string>
#include <string_view>

namespace vk::data {

// Every byte of code page 437 has a character, so this never fails.
std::string cp437_to_utf8(std::string_view bytes);

struct cp437_encoding {
  bool ok = false;
  std::string bytes;  // the code page 437 bytes, when ok
  std::string why;    // otherwise what stands in the way, for a message
};

// The code page 437 bytes of a UTF-8 text, or which character code page 437 cannot hold.
cp437_encoding utf8_to_cp437(std::string_view text);

// The text as UTF-8 for a terminal, its control bytes in caret notation (ESC as "^[").
std::string cp437_to_printable(std::string_view bytes);

}  // namespace vk::data
