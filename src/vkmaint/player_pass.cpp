// The player pass: vials, absence counters, dropping the long absent, renumbering the rest.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "failure.hpp"
#include "platform/replace.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkmaint/maintenance.hpp"
#include "vkmaint/replacement.hpp"

namespace vk::maint {
namespace {

using platform::open_mode;

// The longest name a challenge can hold: its name fields have room for 41 characters and a
// terminator, or 42 characters without one in damaged data. A longer name matches none.
constexpr std::size_t longest_challenge_name = challenge_fields::er.width;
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

folded_name folded_name::of_field(const unsigned char* field) {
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
  void add(std::string_view name) {
    ++dropped_;
    if (name.size() > longest_challenge_name) return;
    const folded_name folded(name);
    const auto words = std::span(folded.words).first(folded.words_used());
    names_.push_back({check_of(folded.hash(), name.size()), std::uint32_t(words_.size() + 1)});
    words_.insert(words_.end(), words.begin(), words.end());
  }
  bool empty() const { return dropped_ == 0; }

  // Indexes the names gathered so far; the lookups come after.
  void index() {
    std::size_t size = 64;
    while (size < names_.size() + names_.size() / 2) size *= 2;
    if (size > slots_.size()) {
      slots_.assign(size, slot{});
      indexed_ = 0;
    }
    for (; indexed_ < names_.size(); ++indexed_) {
      const slot name = names_[indexed_];
      const std::uint64_t* words = words_.data() + (name.where - 1);
      const std::size_t length = name.check & length_bits;
      // A name dropped twice is indexed once.
      std::size_t i = std::size_t(folded_name::hash(words, length)) & mask();
      for (; slots_[i].where != 0; i = (i + 1) & mask())
        if (slots_[i].check == name.check && same(slots_[i], words, length)) break;
      if (slots_[i].where == 0) slots_[i] = name;
    }
  }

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

// Marks every challenge that names a dropped player, as challenger or as challenged, as
// withdrawn (age -1), rewriting its record over itself. The aging of the challenge file
// later in the run then leaves it out. One scan serves all the dropped players.
void withdraw_challenges(platform::file_system& fs, dropped_names& dropped) {
  if (dropped.empty()) return;
  dropped.index();
  std::unique_ptr<platform::file> f;
  // No challenge file: nothing to withdraw. One that exists but cannot be updated keeps
  // the players: dropped now, they would leave live challenges naming nobody.
  if (const std::error_code e = fs.open("VKCHAL.DAT", open_mode::update, &f)) {
    if (e == std::errc::no_such_file_or_directory) return;
    fail("Error: Could not open VKCHAL.DAT file.\n", fs, "VKCHAL.DAT", e);
  }

  using namespace challenge_fields;
  record_reader challenges(*f, chal_rec);
  for (;;) {
    std::span<unsigned char> read;
    const record_read r = challenges.next(&read);
    if (r == record_read::error)
      fail("Error: Could not read VKCHAL.DAT file.\n", fs, "VKCHAL.DAT", challenges.error());
    if (r == record_read::end) break;
    bool withdrawn = false;
    for (std::size_t at = 0; at < read.size(); at += chal_rec) {
      const std::span<unsigned char> image = read.subspan(at, chal_rec);
      if (!dropped.contains(folded_name::of_field(&image[er.offset])) &&
          !dropped.contains(folded_name::of_field(&image[ee.offset])))
        continue;
      set_field(image, age, std::int16_t{-1});
      withdrawn = true;
    }
    // The records go back over themselves in one write; those that name no dropped player
    // are written as they were read.
    if (!withdrawn) continue;
    if (const std::error_code e = challenges.rewrite())
      fail("Error: Could not write VKCHAL.DAT file.\n", fs, "VKCHAL.DAT", e);
  }
  // On the device before PLAYER.DAT loses the players: a challenge must never outlive the
  // players it names.
  std::error_code e = f->sync();
  if (!e) e = f->close();
  if (e) fail("Error: Could not write VKCHAL.DAT file.\n", fs, "VKCHAL.DAT", e);
}

}  // namespace

void player_pass(platform::file_system& fs, std::ostream& out, const game_settings& settings) {
  using namespace player_fields;
  // Opened for update although only read: a write-protected player file is not to be
  // maintained.
  std::unique_ptr<platform::file> fp1;
  platform::file_status read_as;
  std::error_code opened = fs.open("PLAYER.DAT", open_mode::update, &fp1);
  if (!opened) opened = fp1->status(&read_as);
  if (opened) fail("Error: Could not open PLAYER.DAT file.\n", fs, "PLAYER.DAT", opened);

  std::unique_ptr<platform::file> fp2;  // NEW.DAT, from the first player who stays
  std::int32_t flag = 0;                // players who stay, so far
  dropped_names dropped;
  record_reader players(*fp1, record);
  try {
    for (;;) {
      std::span<unsigned char> read;
      const record_read r = players.next(&read);
      if (r == record_read::error)
        fail("Error: Could not read PLAYER.DAT file.\n", fs, "PLAYER.DAT", players.error());
      if (r == record_read::end) break;

      for (std::size_t at = 0; at < read.size(); at += record) {
        const std::span<unsigned char> pc = read.subspan(at, record);
        if (get_field(pc, make_vial) == 1) {
          set_field(pc, vials, std::int16_t(get_field(pc, vials) + 1));
          set_field(pc, make_vial, std::int16_t{0});
        }
        set_field(pc, last_on, advance_last_on(get_field(pc, last_on)));

        if (is_dropped(get_field(pc, last_on), settings.max_days)) {
          dropped.add(get_text(pc, pc_name));
          continue;
        }
        ++flag;
        if (flag == 1)
          if (const std::error_code e = fs.open("NEW.DAT", open_mode::write, &fp2))
            fail("Error: could not open NEW.DAT file.\n", fs, "NEW.DAT", e);
        set_field(pc, number, flag);
        if (const std::error_code e = fp2->write(pc))
          fail("Error: Could not write NEW.DAT file.\n", fs, "NEW.DAT", e);
      }
    }
  } catch (const run_failure&) {
    // The challenges of the players dropped before the failure are withdrawn all the same,
    // as they would have been one by one. The first failure is the one reported.
    try {
      withdraw_challenges(fs, dropped);
    } catch (const run_failure&) {
    }
    throw;
  }
  fp1.reset();  // only read: nothing to lose on close
  withdraw_challenges(fs, dropped);

  if (flag > 0) {
    replace_or_fail(fs, std::move(fp2), "NEW.DAT", "PLAYER.DAT", read_as);
    return;
  }
  out << "There were no active players to move.\n";
  remove_or_fail(fs, "PLAYER.DAT", read_as);
}

}  // namespace vk::maint
