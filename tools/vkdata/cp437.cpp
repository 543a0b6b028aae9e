#include "cp437.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "tool_failure.hpp"

namespace vk::data {
namespace {

// One conversion direction, opened once for the whole run.
class converter {
 public:
  converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own failure value
    if (cd_ == iconv_t(-1)) fail("the C library's iconv cannot convert code page 437");
  }
  ~converter() { ::iconv_close(cd_); }
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  // Converts all of `in`; on failure returns how many bytes of `in` went through.
  bool convert(std::string_view in, std::string* out, std::size_t* done) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    char* from = const_cast<char*>(in.data());
    std::size_t from_left = in.size();
    char chunk[256];
    while (from_left > 0) {
      char* to = chunk;
      std::size_t to_left = sizeof chunk;
      const std::size_t r = ::iconv(cd_, &from, &from_left, &to, &to_left);
      out->append(chunk, std::size_t(to - chunk));
      if (r == std::size_t(-1) && errno != E2BIG) {
        *done = in.size() - from_left;
        return false;
      }
    }
    *done = in.size();
    return true;
  }

 private:
  iconv_t cd_;
};

// The length of the UTF-8 sequence that starts with `lead`, or 0 when none can.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  static converter decoder("UTF-8", "CP437");
  std::string text;
  std::size_t done = 0;
  if (!decoder.convert(bytes, &text, &done)) fail("iconv could not decode code page 437 text");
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
  static converter encoder("CP437", "UTF-8");
  cp437_encoding result;
  std::size_t done = 0;
  if (encoder.convert(text, &result.bytes, &done)) {
    result.ok = true;
    return result;
  }
  result.bytes.clear();
  const std::string_view rest = text.substr(done);
  const std::size_t length =
      rest.empty() ? 0 : sequence_length(static_cast<unsigned char>(rest[0]));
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
