// Bytes in and out of the files of a test's file system.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::test {

inline std::span<const unsigned char> as_bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The first `most` bytes of `name`, "(cannot open)" or "(cannot read)".
inline std::string content_of(platform::file_system& fs, const std::string& name,
                              std::size_t most = 64) {
  std::unique_ptr<platform::file> f;
  if (fs.open(name, platform::open_mode::read, &f)) return "(cannot open)";
  std::vector<unsigned char> buffer(most);
  const platform::read_result got = f->read(buffer);
  if (got.error) return "(cannot read)";
  return {reinterpret_cast<const char*>(buffer.data()), got.got};
}

// Writes `content` as the new file `name` and closes it; the first failure.
inline std::error_code write_whole(platform::file_system& fs, const std::string& name,
                                   std::string_view content) {
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(name, platform::open_mode::write, &f)) return e;
  if (const std::error_code e = f->write(as_bytes(content))) return e;
  return f->close();
}

}  // namespace vk::test
