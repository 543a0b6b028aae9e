// Text-mode streams over a binary file, as the game's home platform kept text files:
// lines end in CR LF on disk, and a Ctrl-Z ends the content.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::platform {

// Reads a file opened for reading as text ("rt"): every CR byte is dropped wherever it
// stands, and the first Ctrl-Z (0x1A) ends the content.
class text_reader {
 public:
  explicit text_reader(file& source) : source_(source) {}

  // The next byte of the content without consuming it, or -1 at its end (or after a read
  // error, which error() then reports).
  int peek();
  void advance() { ++at_; }
  const std::error_code& error() const { return error_; }

 private:
  bool fill();

  file& source_;
  std::vector<unsigned char> chunk_;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::error_code error_;
};

enum class scan_result { value, no_number, end_of_content };

// The decimal reader of formatted input ("%d"): skips white space, takes an optional sign
// followed at once by digits and stops before the first byte that is not a digit, leaving
// that byte for the next read. The number is kept in 16 bits: whatever its length, the
// result is the low 16 bits of its exact value, read as signed.
scan_result scan_int16(text_reader& in, std::int16_t* value);

// Writes a file opened for writing as text ("wt"): a CR goes before every LF, and nothing
// is added at the end.
class text_writer {
 public:
  explicit text_writer(file& target) : target_(target) {}

  // Writes the text, or reports why not. After a failure the file is incomplete.
  std::error_code write(std::string_view text);

 private:
  file& target_;
  std::string translated_;
};

}  // namespace vk::platform
