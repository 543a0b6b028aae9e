// The player pass: vials, absence counters, dropping the long absent, renumbering the rest.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "failure.hpp"
#include "platform/replace.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkmaint/dropped_names.hpp"
#include "vkmaint/maintenance.hpp"
#include "vkmaint/replacement.hpp"

namespace vk::maint {
namespace {

using platform::open_mode;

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
