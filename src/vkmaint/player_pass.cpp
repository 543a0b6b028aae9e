// The player pass: vials, absence counters, dropping the long absent, renumbering the rest.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "platform/replace.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::maint {
namespace {

using platform::open_mode;

// Names match without regard to the case of the ASCII letters; every other byte, those of
// 0x80 and up included, matches only itself.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The names of the players dropped so far, whose challenges are to be withdrawn. Both names
// of every challenge are looked up, so a lookup allocates nothing and mostly touches one
// slot: an open-addressing table of hashes of the folded names, which lie one after
// another in one string.
class dropped_names {
 public:
  void add(std::string_view name) {
    if (contains(name)) return;
    if (2 * (used_ + 1) > slots_.size()) grow();
    place({hash(name), folded_.size(), name.size(), true});
    for (const char c : name) folded_ += fold(c);
    ++used_;
  }
  bool empty() const { return used_ == 0; }
  bool contains(std::string_view name) const {
    if (used_ == 0) return false;
    const std::uint64_t h = hash(name);
    for (std::size_t i = home(h);; i = (i + 1) & mask()) {
      const slot& s = slots_[i];
      if (!s.used) return false;
      if (s.hash == h && matches(s, name)) return true;
    }
  }

 private:
  struct slot {
    std::uint64_t hash = 0;
    std::size_t at = 0, length = 0;  // of the folded name in folded_
    bool used = false;
  };

  // FNV-1a over the folded bytes.
  static std::uint64_t hash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) {
      h ^= static_cast<unsigned char>(fold(c));
      h *= 1099511628211ull;
    }
    return h;
  }
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(std::uint64_t h) const { return std::size_t(h ^ (h >> 32)) & mask(); }
  bool matches(const slot& s, std::string_view name) const {
    if (s.length != name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
      if (folded_[s.at + k] != fold(name[k])) return false;
    return true;
  }
  void place(const slot& s) {
    std::size_t i = home(s.hash);
    while (slots_[i].used) i = (i + 1) & mask();
    slots_[i] = s;
  }
  // Doubles the table (a power of two), so that at most half of it is in use.
  void grow() {
    const std::vector<slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), slot{});
    for (const slot& s : old)
      if (s.used) place(s);
  }

  std::string folded_;
  std::vector<slot> slots_;
  std::size_t used_ = 0;
};

// Marks every challenge that names a dropped player, as challenger or as challenged, as
// withdrawn (age -1), rewriting its record over itself. The aging of the challenge file
// later in the run then leaves it out. One scan serves all the dropped players.
void withdraw_challenges(platform::file_system& fs, const dropped_names& dropped) {
  if (dropped.empty()) return;
  std::unique_ptr<platform::file> f;
  // No challenge file: nothing to withdraw. One that exists but cannot be updated keeps
  // the players: dropped now, they would leave live challenges naming nobody.
  if (const std::error_code e = fs.open("VKCHAL.DAT", open_mode::update, &f)) {
    if (e == std::errc::no_such_file_or_directory) return;
    fail("Error: Could not open VKCHAL.DAT file.\n");
  }

  using namespace challenge_fields;
  const auto batch = std::make_unique<record_batch<challenge, records_per_page_batch(chal_rec)>>();
  for (std::uint64_t at = 0;;) {
    std::size_t count;
    const record_read r = read_whole_records(*f, std::span(batch->records), &count);
    if (r == record_read::error) fail("Error: Could not read VKCHAL.DAT file.\n");
    if (r == record_read::end) break;
    const std::span<challenge> read = std::span(batch->records).first(count);
    bool withdrawn = false;
    for (challenge& tc : read) {
      if (!dropped.contains(tc.text(er)) && !dropped.contains(tc.text(ee))) continue;
      tc.set(age, std::int16_t{-1});
      withdrawn = true;
    }
    // The records go back over themselves in one write; those that name no dropped player
    // are written as they were read.
    if (withdrawn && (f->seek(at) || f->write(bytes_of(read))))
      fail("Error: Could not write VKCHAL.DAT file.\n");
    at += count * chal_rec;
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

void replace_player_file(platform::file_system& fs, std::unique_ptr<platform::file> fp2) {
  switch (platform::replace_with_scratch(fs, std::move(fp2), "NEW.DAT", "PLAYER.DAT")) {
    case platform::replace_step::done:
      return;
    case platform::replace_step::write_scratch:
      fail("Error: Could not write NEW.DAT file.\n");
    case platform::replace_step::erase_target:
      fail("ERROR:  Could not erase PLAYER.DAT file!\n");
    case platform::replace_step::rename:
      fail("ERROR:  Could not rename NEW.DAT to PLAYER.DAT!\n");
    case platform::replace_step::sync_directory:
      fail("Error: Could not write PLAYER.DAT file.\n");
  }
}

}  // namespace

void player_pass(platform::file_system& fs, std::ostream& out, const game_settings& settings) {
  using namespace player_fields;
  // Opened for update although only read: a write-protected player file is not to be
  // maintained.
  std::unique_ptr<platform::file> fp1;
  if (fs.open("PLAYER.DAT", open_mode::update, &fp1))
    fail("Error: Could not open PLAYER.DAT file.\n");

  std::unique_ptr<platform::file> fp2;  // NEW.DAT, from the first player who stays
  std::int32_t flag = 0;                // players who stay, so far
  dropped_names dropped;
  const auto batch = std::make_unique<record_batch<player>>();
  try {
    for (;;) {
      std::size_t count;
      const record_read r = read_whole_records(*fp1, std::span(batch->records), &count);
      if (r == record_read::error) fail("Error: Could not read PLAYER.DAT file.\n");
      if (r == record_read::end) break;

      for (player& pc : std::span(batch->records).first(count)) {
        if (pc.get(make_vial) == 1) {
          pc.set(vials, std::int16_t(pc.get(vials) + 1));
          pc.set(make_vial, std::int16_t{0});
        }
        pc.set(last_on, advance_last_on(pc.get(last_on)));

        if (is_dropped(pc.get(last_on), settings.max_days)) {
          dropped.add(pc.text(pc_name));
          continue;
        }
        ++flag;
        if (flag == 1 && fs.open("NEW.DAT", open_mode::write, &fp2))
          fail("Error: could not open NEW.DAT file.\n");
        pc.set(number, flag);
        if (write_record(*fp2, pc)) fail("Error: Could not write NEW.DAT file.\n");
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
    replace_player_file(fs, std::move(fp2));
    return;
  }
  out << "There were no active players to move.\n";
  if (platform::remove_durably(fs, "PLAYER.DAT"))
    fail("ERROR:  Could not erase PLAYER.DAT file!\n");
}

}  // namespace vk::maint
