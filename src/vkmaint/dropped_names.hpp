// The names of the players a maintenance run drops, whose challenges it withdraws: each name
// folded as the game compares names, and an index that both names of every challenge are
// looked up in, a word at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records.hpp"

namespace vk::maint {

// The longest name a challenge can hold: its name fields have room for 41 characters and a
// terminator, or 42 characters without one in damaged data. A longer name matches none.
inline constexpr std::size_t longest_challenge_name = challenge_fields::er.width;
static_assert(challenge_fields::ee.width == longest_challenge_name);
// A name field is read in whole words, which end inside the record.
static_assert(challenge_fields::ee.offset + (longest_challenge_name + 7) / 8 * 8 <= chal_rec);

// A name of a challenge's length with its ASCII letters in lower case, in words of eight
// bytes with zeros behind its end, so that it is hashed and compared a word at a time.
// Names match without regard to the case of the ASCII letters; every other byte, those of
// 0x80 and up included, matches only itself: as same_ignoring_ascii_case of records.hpp,
// a word at a time.
struct folded_name {
  static constexpr std::size_t word_count = (longest_challenge_name + 7) / 8;

  folded_name() = default;
  explicit folded_name(std::string_view name) : length(name.size()) {
    std::memcpy(words.data(), name.data(), name.size());
    for (std::uint64_t& w : words) w = fold(w);
  }

  // The name in a challenge's name field, which starts at `field`: its bytes up to the
  // first zero byte, or the whole field where it has none. The field's whole words are read,
  // past its end too (they lie in the record), sixteen bytes at a time where the processor
  // can: no byte is looked at alone.
  static folded_name of_field(const unsigned char* field);

  std::uint64_t hash() const { return hash(words.data(), length); }
  static std::uint64_t hash(const std::uint64_t* words, std::size_t length) {
    std::uint64_t h = length * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 0; k < (length + 7) / 8; ++k) {
      h = (h ^ words[k]) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    return h;
  }
  // The words that hold the name; those after them are zero.
  std::size_t words_used() const { return (length + 7) / 8; }

  // Adds 0x20 to every byte from 'A' to 'Z' of the word, and changes no other byte.
  static std::uint64_t fold(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    const std::uint64_t low = w & ~tops;                         // each byte below 0x80
    const std::uint64_t from_a = low + (0x80 - 'A') * ones;      // top set where >= 'A'
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * ones;  // top set where > 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~w & tops;    // and the byte is ASCII
    return w | (upper >> 2);
  }

  std::size_t length = 0;
  std::array<std::uint64_t, word_count> words{};
};

inline folded_name folded_name::of_field(const unsigned char* field) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(field)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + 16)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + 32))};
  // A bit for each zero byte, and one where the field ends.
  std::uint64_t zeros = std::uint64_t{1} << longest_challenge_name;
  for (std::size_t k = 0; k < 3; ++k)
    zeros |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(in[k], zero)))) << (16 * k);
  folded_name f;
  f.length = std::uint64_t(std::countr_zero(zeros));
  const __m128i length = _mm_set1_epi8(char(f.length));
  __m128i at = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // 'A' to 'Z' moved to the 26 lowest signed bytes, every other byte above them.
  const __m128i to_lowest = _mm_set1_epi8(char(0x80 - 'A'));
  const __m128i past_z = _mm_set1_epi8(char(-128 + 26));
  for (std::size_t k = 0; k < 3; ++k) {
    const __m128i name = _mm_and_si128(in[k], _mm_cmpgt_epi8(length, at));
    const __m128i upper = _mm_cmpgt_epi8(past_z, _mm_add_epi8(name, to_lowest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f.words.data()) + k,
                     _mm_or_si128(name, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    at = _mm_add_epi8(at, _mm_set1_epi8(16));
  }
  return f;
#else
  const void* end = std::memchr(field, 0, longest_challenge_name);
  return folded_name(std::string_view(
      reinterpret_cast<const char*>(field),
      end ? std::size_t(static_cast<const unsigned char*>(end) - field) : longest_challenge_name));
#endif
}

// The names of the players dropped so far, whose challenges are to be withdrawn. The names
// are gathered during the pass and indexed at its end, at once in the size they need. Both
// names of every challenge are looked up, so a lookup allocates nothing and touches little:
// an open-addressing table of eight-byte slots, each a part of a name's hash, its length and
// where its folded words lie; the words of all the names one after another, each name in as
// few words as it takes. A name that is not there is mostly told from its slot alone.
class dropped_names {
 public:
  void add(std::string_view name);
  bool empty() const { return dropped_ == 0; }

  // Indexes the names gathered so far; the lookups come after.
  void index();

  bool contains(const folded_name& name) const {
    if (indexed_ == 0) return false;
    const std::uint64_t h = name.hash();
    const std::uint32_t check = check_of(h, name.length);
    for (std::size_t i = std::size_t(h) & mask();; i = (i + 1) & mask()) {
      const slot s = slots_[i];
      if (s.where == 0) return false;
      if (s.check == check && same(s, name.words.data(), name.length)) return true;
    }
  }

 private:
  // The words of all names stay far below 2^32: a name takes at most six of them.
  struct slot {
    std::uint32_t check = 0;  // the high bits of the name's hash, then its length
    std::uint32_t where = 0;  // of its first word in words_, from 1; 0 marks a slot not in use
  };
  static constexpr std::uint32_t length_bits = 63;
  static_assert(longest_challenge_name <= length_bits);

  static std::uint32_t check_of(std::uint64_t h, std::size_t length) {
    return (std::uint32_t(h >> 32) & ~length_bits) | std::uint32_t(length);
  }
  // The slot's name has `length` bytes (its check says so) and these words.
  bool same(slot s, const std::uint64_t* words, std::size_t length) const {
    const std::uint64_t* stored = words_.data() + (s.where - 1);
    for (std::size_t k = 0; k < (length + 7) / 8; ++k)
      if (stored[k] != words[k]) return false;
    return true;
  }
  std::size_t mask() const { return slots_.size() - 1; }

  std::vector<std::uint64_t> words_;  // the folded names, in the order they were dropped
  std::vector<slot> names_;           // a slot for each of them, in the same order
  std::size_t indexed_ = 0;           // names_ before this one are in the table
  std::vector<slot> slots_;           // a power of two, at most two thirds of them in use
  std::size_t dropped_ = 0;           // players dropped, whatever their name
};

}  // namespace vk::maint
