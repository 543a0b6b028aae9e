#include "lib/record_fields.hpp"

#include <limits>

#include "lib/cp437.hpp"

namespace vk::data {
namespace {

struct range {
  std::int64_t low, high;
};

range range_for(field_type type) {
  switch (type) {
    case field_type::i16:
      return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case field_type::i32:
      return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case field_type::u32:
      return {0, std::numeric_limits<std::uint32_t>::max()};
    case field_type::text:
      break;
  }
  return {0, 0};
}

}  // namespace

std::int64_t integer_value(const field& f, std::string_view image) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < f.width; ++i)
    bits |= std::uint64_t(static_cast<unsigned char>(image[f.offset + i])) << (8 * i);
  switch (f.type) {
    case field_type::i16:
      return static_cast<std::int16_t>(bits);
    case field_type::i32:
      return static_cast<std::int32_t>(bits);
    case field_type::u32:
      return static_cast<std::uint32_t>(bits);
    case field_type::text:
      break;
  }
  return 0;
}

std::string_view text_bytes(const field& f, std::string_view image, std::size_t element) {
  const std::string_view whole = image.substr(f.offset + element * f.width, f.width);
  return whole.substr(0, whole.find('\0'));
}

bool has_terminator(const field& f, std::string_view image, std::size_t element) {
  return text_bytes(f, image, element).size() < f.width;
}

std::string range_of(const field& f) {
  const range r = range_for(f.type);
  return std::to_string(r.low) + " to " + std::to_string(r.high);
}

std::optional<std::string> store_integer(const field& f, std::int64_t value, image_bytes& image) {
  const range r = range_for(f.type);
  if (value < r.low || value > r.high)
    return std::to_string(value) + " is out of range: the field holds " + range_of(f);
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < f.width; ++i)
    image[f.offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return std::nullopt;
}

std::optional<std::string> store_text(const field& f, std::size_t element, std::string_view text,
                                      image_bytes& image) {
  const cp437_encoding encoded = utf8_to_cp437(text);
  if (!encoded.ok) return "cannot be written in code page 437: " + encoded.why;
  if (encoded.bytes == text_bytes(f, image, element)) return std::nullopt;
  if (encoded.bytes.find('\0') != std::string::npos)
    return "a text cannot hold a NUL character: it would end the text there";
  if (encoded.bytes.size() > f.width - 1) {
    return "too long: " + std::to_string(encoded.bytes.size()) +
           " characters, the field holds at most " + std::to_string(f.width - 1);
  }
  // The terminator goes behind the text; the bytes behind it stay as they were.
  const std::size_t at = f.offset + element * f.width;
  image.replace(at, encoded.bytes.size(), encoded.bytes);
  image[at + encoded.bytes.size()] = '\0';
  return std::nullopt;
}

}  // namespace vk::data
