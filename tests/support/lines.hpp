// The lines of a program's text, for tests that compare or pick out lines.
#pragma once

#include <string>
#include <vector>

namespace vk::test {

// Split at each line feed, which is dropped; a carriage return before it stays with its
// line, so a CR LF text shows it on every line. A text ending in a line feed has no empty
// last line; the bytes after the last line feed are a line of their own.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace vk::test
