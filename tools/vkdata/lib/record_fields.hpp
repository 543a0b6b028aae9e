// Reading and changing the fields of one record image by their layout descriptors, with
// the checks a sysop's edit must pass before a byte is changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"

namespace vk::data {

// A record image as it lies in the file, one char per byte.
using image_bytes = std::string;

std::int64_t integer_value(const field& f, std::string_view image);

// The raw bytes of text `element` of a text field, up to its terminator; a field without
// one yields its whole width.
std::string_view text_bytes(const field& f, std::string_view image, std::size_t element = 0);
bool has_terminator(const field& f, std::string_view image, std::size_t element = 0);

// Each returns nothing when the image now holds the value, or why the value cannot be
// stored (and then the image is unchanged).
std::optional<std::string> store_integer(const field& f, std::int64_t value, image_bytes& image);
// The text is UTF-8. A text equal to the field's present one changes nothing, so that
// a field without a terminator survives being written back as it was read.
std::optional<std::string> store_text(const field& f, std::size_t element, std::string_view text,
                                      image_bytes& image);

// "-32768 to 32767" and the like.
std::string range_of(const field& f);

}  // namespace vk::data
