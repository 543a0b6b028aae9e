// The checksum a backup proves its copies with: XXH3's 128-bit hash, in 32 hex digits.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace vk::data {

class checksum {
 public:
  checksum();
  ~checksum();
  checksum(const checksum&) = delete;
  checksum& operator=(const checksum&) = delete;

  void add(std::span<const unsigned char> bytes);
  void add(const std::string& text);

  // The hash of every byte added so far, as 32 lower-case hex digits, most significant first.
  std::string hex() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace vk::data
