// Bytes in and out of the files of a test's file system.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"

namespace vk::test {

inline std::span<const unsigned char> as_bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The first 64 bytes of `name`, or "(cannot open)".
inline std::string content_of(platform::file_system& fs, const std::string& name) {
  std::unique_ptr<platform::file> f;
  if (fs.open(name, platform::open_mode::read, &f)) return "(cannot open)";
  std::array<unsigned char, 64> buffer{};
  const platform::read_result got = f->read(buffer);
  return {reinterpret_cast<const char*>(buffer.data()), got.got};
}

}  // namespace vk::test
