// A made-up game directory that looks like a real one after some weeks of play: players
// of every class at every stage, some about to be dropped, and the events between them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vk::data {

struct sample_options {
  int players = 12;
  std::uint64_t seed = 1;
};

inline constexpr int most_sample_players = 199;  // as many as the bulletin ranks

// The files of the sample game, name and content. The same options give the same bytes.
std::vector<std::pair<std::string, std::string>> make_sample(const sample_options& options);

}  // namespace vk::data
