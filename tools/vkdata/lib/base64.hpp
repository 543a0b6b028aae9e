// Base64 of the standard alphabet with padding: how a record's whole image travels in JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk::data {

std::string base64_encode(std::string_view bytes);

// The bytes of a padded base64 text, or nothing when it is not one.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vk::data
