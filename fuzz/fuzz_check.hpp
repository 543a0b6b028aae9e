// An invariant of a fuzz target: when it breaks, libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vk::fuzz {

inline void require(bool kept, const char* what) {
  if (kept) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// For the rules that say what is wrong, or nothing; `context` tells where it went wrong.
inline void require_none(const std::string& violation, const std::string& context = "") {
  if (violation.empty()) return;
  require(false, (context.empty() ? violation : context + ": " + violation).c_str());
}

}  // namespace vk::fuzz
