// The aging of the four event files: every live record one day older, the withdrawn and the
// expired left out, the file replaced by the survivors or deleted when none survive.
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "failure.hpp"
#include "game_files.hpp"
#include "platform/replace.hpp"
#include "record_io.hpp"
#include "records.hpp"
#include "vkmaint/maintenance.hpp"
#include "vkmaint/replacement.hpp"

namespace vk::maint {
namespace {

using platform::open_mode;

// Raises the age of every record of `records`, each Size bytes, and moves those that stay
// up over those left out (survives_aging). Returns the bytes of those that stay. Whether a
// record stays decides no branch: records that stay and records left out come in any order,
// and cost the same.
template <std::size_t Size>
std::size_t age_records(std::span<unsigned char> records, i16_field age, std::int16_t max_days) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < records.size(); at += Size) {
    const std::span<unsigned char, Size> image = records.subspan(at).first<Size>();
    const std::int16_t old = get_field(std::span<const unsigned char>(image), age);
    const bool stays = survives_aging(old, max_days);
    // a record left out is overwritten or cut off
    set_field(image, age, std::int16_t(std::int32_t{old} + 1));
    if (kept != at) std::memcpy(records.data() + kept, image.data(), Size);
    kept += stays ? Size : 0;
  }
  return kept;
}

// What the run does with one event file of the catalogue.
struct event_file {
  game_file file;
  std::size_t (*age_records)(std::span<unsigned char>, i16_field, std::int16_t);
  const char* none_yet;   // the file does not exist
  const char* none_left;  // no record survives
};

// The run ages them in this order: check_chal, check_win, check_bet, check_messages.
template <std::size_t K>
constexpr event_file aged(const char* none_yet, const char* none_left) {
  return {event_files[K], age_records<event_files[K].record_size>, none_yet, none_left};
}
const std::array<event_file, event_files.size()> aging{{
    aged<0>("No challenges have been made yet.\n", "There were no active challenges to move.\n"),
    aged<1>("No winnings have been made yet.\n", "There were no active winnings to move.\n"),
    aged<2>("No bets have been made yet.\n", "There were no active bets to move.\n"),
    aged<3>("There are no messages to check.\n", "There were no active messages to move.\n"),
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
  const std::string name(ef.file.name);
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
  const std::size_t size = ef.file.record_size;
  record_reader records(*f, size);
  bool flag2 = false;  // a record survived
  for (;;) {
    std::span<unsigned char> read;
    const record_read r = records.next(&read);
    if (r == record_read::error)
      fail(line("Error: Could not read ", name, " file.\n"), fs, name, records.error());
    if (r == record_read::end) break;
    // The survivors go to TEMP.DAT in one write.
    const std::size_t kept = ef.age_records(read, ef.file.age, settings.max_days);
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
  for (const event_file& ef : aging) age_one(fs, out, settings, ef);
}

}  // namespace vk::maint
