// The built programs are the target's: under a cross build they start in the target's user
// emulator, as ctest starts the tests themselves (VK_EMULATOR, from the build; empty
// otherwise). Its words are separated by single spaces.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vk::test {

// The emulator's words, to put before a built program's path; none for a native build.
inline std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  std::istringstream in(VK_EMULATOR);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The same as the start of a shell command: empty, or the words and a space.
inline std::string emulator_prefix() {
  std::string prefix;
  for (const std::string& word : emulator_words()) prefix += word + " ";
  return prefix;
}

}  // namespace vk::test
