#include "lib/checksum.hpp"

// The library used as its header alone, so that every target builds it with no library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vk::data {

struct checksum::state {
  XXH3_state_t xxh3;
};

checksum::checksum() : state_(new state) {
  (void)XXH3_128bits_reset(&state_->xxh3);  // fails only without a state
}

checksum::~checksum() = default;

void checksum::add(std::span<const unsigned char> bytes) {
  (void)XXH3_128bits_update(&state_->xxh3, bytes.data(), bytes.size());
}

void checksum::add(const std::string& text) {
  add({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

std::string checksum::hex() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state_->xxh3));
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : canonical.digest) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace vk::data
