// The player pass: vials, absence counters, dropping the long absent, renumbering the rest.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A name of a challenge's length with its ASCII letters in lower case, in words of eight
// bytes with zeros behind its end, so that it is hashed and compared a word at a time.
// Names match without regard to the case of the ASCII letters; every other byte, those of
// 0x80 and up included, matches only itself: as same_ignoring_ascii_case of records.hpp,
// a word at a time.
struct folded_name {
  static constexpr std::size_t word_count = (longest_challenge_name + 7) / 8;

  explicit folded_name(std::string_view name) : length(name.size()) {
    std::memcpy(words.data(), name.data(), name.size());
    for (std::uint64_t& w : words) w = fold(w);
  }
  std::uint64_t hash() const {
    std::uint64_t h = length * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 0; k < (length + 7) / 8; ++k) {
      h = (h ^ words[k]) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    return h;
  }

  // Adds 0x20 to every byte from 'A' to 'Z' of the word, and changes no other byte.
  static std::uint64_t fold(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    const std::uint64_t low = w & ~tops;                         // each byte below 0x80
    const std::uint64_t from_a = low + (0x80 - 'A') * ones;      // top set where >= 'A'
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * ones;  // top set where > 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~w & tops;    // and the byte is ASCII
    return w | (upper >> 2);
  }

  bool equals(const folded_name& other) const {
    if (length != other.length) return false;
    for (std::size_t k = 0; k < (length + 7) / 8; ++k)
      if (words[k] != other.words[k]) return false;
    return true;
  }

  std::uint64_t length;
  std::array<std::uint64_t, word_count> words{};
};

// The names of the players dropped so far, whose challenges are to be withdrawn. The names
// are gathered during the pass and indexed at its end, at once in the size they need. Both
// names of every challenge are looked up, so a lookup allocates nothing and touches little:
// an open-addressing table of eight-byte slots, each a part of a name's hash and where the
// folded name lies.
class dropped_names {
 public:
  void add(std::string_view name) {
    ++dropped_;
    if (name.size() <= longest_challenge_name) names_.emplace_back(name);
  }
  bool empty() const { return dropped_ == 0; }

  // Indexes the names gathered so far; the lookups come after.
  void index() {
    std::size_t size = 64;
    while (size < 2 * names_.size()) size *= 2;
    if (size > slots_.size()) {
      slots_.assign(size, slot{});
      indexed_ = 0;
    }
    for (; indexed_ < names_.size(); ++indexed_) {
      const folded_name& name = names_[indexed_];
      const std::uint64_t h = name.hash();
      // A name dropped twice is indexed once.
      if (!find(name, h)) place(h, indexed_);
    }
  }

  bool contains(std::string_view name) const {
    if (indexed_ == 0 || name.size() > longest_challenge_name) return false;
    const folded_name folded(name);
    return find(folded, folded.hash());
  }

 private:
  // The table holds far fewer names than 2^32: each takes 56 bytes in names_.
  struct slot {
    std::uint32_t tag = 0;     // the high half of the name's hash
    std::uint32_t number = 0;  // of the name in names_, from 1; 0 marks a slot not in use
  };

  bool find(const folded_name& name, std::uint64_t h) const {
    if (slots_.empty()) return false;
    const auto tag = std::uint32_t(h >> 32);
    for (std::size_t i = std::size_t(h) & mask();; i = (i + 1) & mask()) {
      const slot s = slots_[i];
      if (s.number == 0) return false;
      if (s.tag == tag && names_[s.number - 1].equals(name)) return true;
    }
  }
  std::size_t mask() const { return slots_.size() - 1; }
  void place(std::uint64_t h, std::size_t k) {
    std::size_t i = std::size_t(h) & mask();
    while (slots_[i].number != 0) i = (i + 1) & mask();
    slots_[i] = {std::uint32_t(h >> 32), std::uint32_t(k + 1)};
  }

  std::vector<folded_name> names_;  // in the order they were dropped
  std::size_t indexed_ = 0;         // names_ before this one are in the table
  std::vector<slot> slots_;         // a power of two, at most half of them in use
  std::size_t dropped_ = 0;         // players dropped, whatever their name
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
    fail("Error: Could not open VKCHAL.DAT file.\n");
  }

  using namespace challenge_fields;
  record_reader challenges(*f, chal_rec);
  for (;;) {
    std::span<unsigned char> read;
    const record_read r = challenges.next(&read);
    if (r == record_read::error) fail("Error: Could not read VKCHAL.DAT file.\n");
    if (r == record_read::end) break;
    bool withdrawn = false;
    for (std::size_t at = 0; at < read.size(); at += chal_rec) {
      const std::span<unsigned char> image = read.subspan(at, chal_rec);
      if (!dropped.contains(get_text(image, er)) && !dropped.contains(get_text(image, ee)))
        continue;
      set_field(image, age, std::int16_t{-1});
      withdrawn = true;
    }
    // The records go back over themselves in one write; those that name no dropped player
    // are written as they were read.
    if (withdrawn && challenges.rewrite()) fail("Error: Could not write VKCHAL.DAT file.\n");
  }
  // On the device before PLAYER.DAT loses the players: a challenge must never outlive the
  // players it names.
  if (f->sync() || f->close()) fail("Error: Could not write VKCHAL.DAT file.\n");
}

// Advances the absence counter: 0 for a player active since the last run, one more day
// away otherwise. A counter already at its lowest stays there: no wrap-around may turn an
// absent player into an active one.
std::int16_t advance_last_on(std::int16_t last_on) {
  if (last_on > 0) return 0;
  if (last_on == std::numeric_limits<std::int16_t>::min()) return last_on;
  return std::int16_t(last_on - 1);
}

bool is_dropped(std::int16_t last_on, std::int16_t max_days) {
  return last_on < 0 && -std::int32_t{last_on} > std::int32_t{max_days};
}

}  // namespace

void player_pass(platform::file_system& fs, std::ostream& out, const game_settings& settings) {
  using namespace player_fields;
  // Opened for update although only read: a write-protected player file is not to be
  // maintained.
  std::unique_ptr<platform::file> fp1;
  platform::file_status read_as;
  if (fs.open("PLAYER.DAT", open_mode::update, &fp1) || fp1->status(&read_as))
    fail("Error: Could not open PLAYER.DAT file.\n");

  std::unique_ptr<platform::file> fp2;  // NEW.DAT, from the first player who stays
  std::int32_t flag = 0;                // players who stay, so far
  dropped_names dropped;
  record_reader players(*fp1, record);
  try {
    for (;;) {
      std::span<unsigned char> read;
      const record_read r = players.next(&read);
      if (r == record_read::error) fail("Error: Could not read PLAYER.DAT file.\n");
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
        if (flag == 1 && fs.open("NEW.DAT", open_mode::write, &fp2))
          fail("Error: could not open NEW.DAT file.\n");
        set_field(pc, number, flag);
        if (fp2->write(pc)) fail("Error: Could not write NEW.DAT file.\n");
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
