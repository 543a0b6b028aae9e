// The aging of the four event files: every live record one day older, the withdrawn and the
// expired left out, the file replaced by the survivors or deleted when none survive.
#include <array>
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

// What sets one event file apart from the others.
struct event_file {
  const char* name;
  std::int32_t size;      // of one record
  i16_field age;          // day counter; negative marks a withdrawn record
  const char* none_yet;   // the file does not exist
  const char* none_left;  // no record survives
};

// The run ages them in this order: check_chal, check_win, check_bet, check_messages.
const std::array<event_file, 4> event_files{{
    {"VKCHAL.DAT", chal_rec, challenge_fields::age, "No challenges have been made yet.\n",
     "There were no active challenges to move.\n"},
    {"VKWIN.DAT", win_rec, winner_fields::age, "No winnings have been made yet.\n",
     "There were no active winnings to move.\n"},
    {"VKBET.DAT", bet_rec, bets_fields::age, "No bets have been made yet.\n",
     "There were no active bets to move.\n"},
    {"VKMSG.DAT", mess_rec, message_fields::age, "There are no messages to check.\n",
     "There were no active messages to move.\n"},
}};

std::string line(const char* start, const std::string& middle, const char* end) {
  return start + middle + end;
}

// The age a record takes into the new file, or false when it is left out: withdrawn, or
// older than max_days once raised. An age of 32767 cannot be raised within its field: such
// a record is older than any max_days allows.
bool raise_age(std::int16_t age, std::int16_t max_days, std::int16_t* raised) {
  if (age < 0 || age == 32767) return false;
  *raised = std::int16_t(age + 1);
  return *raised <= max_days;
}

void age_one(platform::file_system& fs, std::ostream& out, const game_settings& settings,
             const event_file& ef) {
  const std::string name = ef.name;
  std::unique_ptr<platform::file> f;
  // Only a missing file has no records yet: one that is there but cannot be read is never
  // taken for none.
  if (const std::error_code e = fs.open(name, open_mode::read, &f)) {
    if (e != std::errc::no_such_file_or_directory)
      fail(line("Error: Could not open ", name, " file.\n"), fs, name, e);
    out << ef.none_yet;
    return;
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
    for (std::size_t at = 0; at < read.size(); at += size) {
      const std::span<unsigned char> image = read.subspan(at, size);
      std::int16_t raised;
      if (!raise_age(get_field(std::span<const unsigned char>(image), ef.age), settings.max_days,
                     &raised))
        continue;
      set_field(image, ef.age, raised);
      if (const std::error_code e = fb->write(image)) fail(write_failed, fs, "TEMP.DAT", e);
      flag2 = true;
    }
  }
  f.reset();  // read only, in the end: the survivors went to TEMP.DAT

  if (flag2) {
    replace_or_fail(fs, std::move(fb), "TEMP.DAT", name, read_as);
    return;
  }
  out << ef.none_left;
  (void)fb->close();
  fb.reset();
  (void)fs.remove("TEMP.DAT");  // an empty scratch file left behind harms nothing
  remove_or_fail(fs, name, read_as);
}

}  // namespace

void age_event_files(platform::file_system& fs, std::ostream& out, const game_settings& settings) {
  for (const event_file& ef : event_files) age_one(fs, out, settings, ef);
}

}  // namespace vk::maint
