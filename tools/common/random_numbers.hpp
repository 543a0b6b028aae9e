// The seeded generator of the made-up games: the benchmark's large directories and vkdata's
// sample. splitmix64, so that a seed gives the same numbers on every machine and library.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vk {

class random_numbers {
 public:
  explicit random_numbers(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from low to high, both included, of the type they share.
  template <std::integral Low, std::integral High>
  std::common_type_t<Low, High> between(Low low, High high) {
    const auto span = std::uint64_t(std::int64_t(high) - std::int64_t(low) + 1);
    return std::common_type_t<Low, High>(std::int64_t(low) + std::int64_t(next() % span));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& from) {
    return from[std::size_t(next() % N)];
  }

 private:
  std::uint64_t state_;
};

}  // namespace vk
