// The aging of the four event files: every live record one day older, the withdrawn and the
// expired left out, the file replaced by the survivors or deleted when none survive.
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "failure.hpp"
#include "platform/replace.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkmaint/maintenance.hpp"
#include "vkmaint/replacement.hpp"

namespace vk::maint {
namespace {

using platform::open_mode;

// Raises the age of every record of `records`, each Size bytes, and moves those that stay
// up over those left out: withdrawn, or older than max_days once raised. Returns the bytes
// of those that stay. An age of 32767 cannot be raised within its field: such a record is
// older than any max_days allows. Whether a record stays decides no branch: records that
// stay and records left out come in any order, and cost the same.
template <std::size_t Size>
std::size_t age_records(std::span<unsigned char> records, i16_field age, std::int16_t max_days) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < records.size(); at += Size) {
    const std::span<unsigned char, Size> image = records.subspan(at).first<Size>();
    const std::int16_t old = get_field(std::span<const unsigned char>(image), age);
    const std::int32_t raised = std::int32_t{old} + 1;
    const bool stays = (old >= 0) & (raised <= std::int32_t{max_days});
    set_field(image, age, std::int16_t(raised));  // a record left out is overwritten or cut off
    if (kept != at) std::memcpy(records.data() + kept, image.data(), Size);
    kept += stays ? Size : 0;
  }
  return kept;
}

// What sets one event file apart from the others.
struct event_file {
  const char* name;
  std::int32_t size;  // of one record
  i16_field age;      // day counter; negative marks a withdrawn record
  std::size_t (*age_records)(std::span<unsigned char>, i16_field, std::int16_t);
  const char* none_yet;   // the file does not exist
  const char* none_left;  // no record survives
};

// The run ages them in this order: check_chal, check_win, check_bet, check_messages.
const std::array<event_file, 4> event_files{{
    {"VKCHAL.DAT", chal_rec, challenge_fields::age, age_records<chal_rec>,
     "No challenges have been made yet.\n", "There were no active challenges to move.\n"},
    {"VKWIN.DAT", win_rec, winner_fields::age, age_records<win_rec>,
     "No winnings have been made yet.\n", "There were no active winnings to move.\n"},
    {"VKBET.DAT", bet_rec, bets_fields::age, age_records<bet_rec>, "No bets have been made yet.\n",
     "There were no active bets to move.\n"},
    {"VKMSG.DAT", mess_rec, message_fields::age, age_records<mess_rec>,
     "There are no messages to check.\n", "There were no active messages to move.\n"},
}};

std::string line(const char* start, const std::string& middle, const char* end) {
  return start + middle + end;
}

// How many times the aging of one file starts again when the game appended to the file while
// it was aged: a busy game does not fail the night every time.
constexpr int aging_tries = 4;

// One try: Ages `ef`'s file. Returns false, the file untouched and the scratch file gone,
// when the game changed it after it was read; ends the run otherwise on failure.
bool try_age_one(platform::file_system& fs, std::ostream& out, const game_settings& settings,
                 const event_file& ef, bool last_try, bool* told_none_left) {
  const std::string name = ef.name;
  std::unique_ptr<platform::file> f;
  // Only a missing file has no records yet: one that is there but cannot be read is never
  // taken for none.
  if (const std::error_code e = fs.open(name, open_mode::read, &f)) {
    if (e != std::errc::no_such_file_or_directory)
      fail(line("Error: Could not open ", name, " file.\n"), fs, name, e);
    out << ef.none_yet;
    return true;
  }
  f.reset();
  // It exists; it is only rewritten when it may be changed.
  platform::file_status read_as;
  std::error_code opened = fs.open(name, open_mode::update, &f);
  if (!opened) opened = f->status(&read_as);
  if (opened) fail(line("Error: Could not open ", name, " file.\n"), fs, name, opened);
  std::unique_ptr<platform::file> fb;
  if (const std::error_code e = fs.open("TEMP.DAT", open_mode::write, &fb))
    fail("Error: could not open TEMP.DAT file.\n", fs, "TEMP.DAT", e);

  const std::string write_failed = "Error: Could not write TEMP.DAT file.\n";
  const std::size_t size = std::size_t(ef.size);
  record_reader records(*f, size);
  bool flag2 = false;  // a record survived
  for (;;) {
    std::span<unsigned char> read;
    const record_read r = records.next(&read);
    if (r == record_read::error)
      fail(line("Error: Could not read ", name, " file.\n"), fs, name, records.error());
    if (r == record_read::end) break;
    // The survivors go to TEMP.DAT in one write.
    const std::size_t kept = ef.age_records(read, ef.age, settings.max_days);
    if (kept == 0) continue;
    if (const std::error_code e = fb->write(read.first(kept)))
      fail(write_failed, fs, "TEMP.DAT", e);
    flag2 = true;
  }
  f.reset();  // read only, in the end: the survivors went to TEMP.DAT

  std::error_code why;
  platform::replace_step step;
  if (flag2) {
    step = platform::replace_with_scratch(fs, std::move(fb), "TEMP.DAT", name, read_as, &why);
  } else {
    if (!*told_none_left) out << ef.none_left;
    *told_none_left = true;
    (void)fb->close();
    fb.reset();
    (void)fs.remove("TEMP.DAT");  // an empty scratch file left behind harms nothing
    step = platform::remove_unchanged(fs, name, read_as, &why);
  }
  // The file keeps what the game wrote to it: the next try ages that too.
  if (step == platform::replace_step::changed_meanwhile && !last_try) return false;
  if (step != platform::replace_step::done)
    fail(replace_failure_line(step, "TEMP.DAT", name),
         replace_failure_reason(fs, step, why, flag2 ? "TEMP.DAT" : "", name));
  return true;
}

void age_one(platform::file_system& fs, std::ostream& out, const game_settings& settings,
             const event_file& ef) {
  bool told_none_left = false;
  for (int t = 1; !try_age_one(fs, out, settings, ef, t == aging_tries, &told_none_left); ++t) {
  }
}

}  // namespace

void age_event_files(platform::file_system& fs, std::ostream& out, const game_settings& settings) {
  for (const event_file& ef : event_files) age_one(fs, out, settings, ef);
}

}  // namespace vk::maint
