#include "game_generator.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "random_numbers.hpp"
#include "records.hpp"

namespace vk::bench {
namespace {

// Text and a number, as the game writes its made-up names.
std::string numbered(std::string_view text, std::int64_t number) {
  std::string out(text);
  out += std::to_string(number);
  return out;
}

// Some names carry code page 437 letters, which only match themselves.
constexpr std::array<std::string_view, 12> first_names{"Aldric",
                                                       "Brenna",
                                                       "Corwin",
                                                       "J\x94rmund",
                                                       "Elowen",
                                                       "Fenris",
                                                       "Halvard",
                                                       "Ma\x89lle",
                                                       "Njal",
                                                       "C\x82"
                                                       "dric",
                                                       "Sigrun",
                                                       "Torvald"};
constexpr std::array<std::string_view, 6> epithets{
    "", " the Bold", " Ironhand", " of the Fens", " Stormborn", " the Grey"};

// A player's name: at most 41 characters, so that a challenge can hold it, and unique even
// without regard to case.
std::string player_name(std::int64_t index, random_numbers& random) {
  std::string name(first_names[std::size_t(random.next() % first_names.size())]);
  name += epithets[std::size_t(random.next() % epithets.size())];
  name += numbered(" ", index + 1);
  return name;
}

// The same name as the game may have stored it in a challenge: its ASCII letters in any case.
std::string in_any_case(std::string name, random_numbers& random) {
  for (char& c : name) {
    if (!random.chance(30)) continue;
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  }
  return name;
}

// A record whose every byte is set, so that a byte carried wrongly would show.
template <typename Record>
Record noise(random_numbers& random) {
  Record r;
  for (unsigned char& b : r.bytes) b = static_cast<unsigned char>(random.next());
  return r;
}

// The text and its terminator; the bytes behind it keep their noise.
template <std::size_t Size>
void set_text(record_image<Size>& r, text_field f, std::string_view text) {
  const std::size_t length = std::min(text.size(), f.width - 1);
  // Through a span of the field: GCC 12 at -O2 misjudges the array bounds otherwise.
  const std::span<unsigned char> place =
      std::span<unsigned char>(r.bytes).subspan(f.offset, f.width);
  std::copy_n(text.data(), length, place.begin());
  place[length] = 0;
}

template <std::size_t Size>
void append(std::string& file, const record_image<Size>& r) {
  file.append(reinterpret_cast<const char*>(r.bytes.data()), Size);
}

void write_file(const std::string& dir, const std::string& name, const std::string& content) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + dir + "/" + name);
}

// An age that a run keeps (live), drops as withdrawn, or drops as too old.
enum class age_kind { live, withdrawn, expired };

std::int16_t age_of(age_kind kind, random_numbers& random) {
  switch (kind) {
    case age_kind::live:
      return std::int16_t(random.between(0, bench_max_days - 1));
    case age_kind::withdrawn:
      return std::int16_t(random.between(-5, -1));
    case age_kind::expired:
      break;
  }
  return std::int16_t(random.between(bench_max_days, bench_max_days + 40));
}

age_kind pick_age_kind(random_numbers& random, int live_percent, int withdrawn_percent) {
  const std::int64_t roll = random.between(1, 100);
  if (roll <= live_percent) return age_kind::live;
  if (roll <= live_percent + withdrawn_percent) return age_kind::withdrawn;
  return age_kind::expired;
}

// A player with made-up values that all fit their bulletin columns.
player make_player(const std::string& name, std::int16_t away, random_numbers& random) {
  using namespace player_fields;
  player pc = noise<player>(random);
  set_text(pc, bbs_name, numbered("Caller ", random.between(1, 99999)));
  set_text(pc, pc_name, name);
  pc.set(class_, std::int16_t(random.chance(95) ? random.between(1, 3) : random.between(4, 9)));
  pc.set(level, std::int16_t(random.between(1, 60)));
  pc.set(experience, std::uint32_t(random.between(0, 999999)));
  pc.set(rooms_won, std::uint32_t(random.between(0, 99999)));
  pc.set(vials, std::int16_t(random.between(0, 20)));
  pc.set(make_vial, std::int16_t(random.chance(10) ? 1 : 0));
  pc.set(last_on, away);
  return pc;
}

std::string log_text(random_numbers& random, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += numbered("Player ", random.between(1, 32768));
    text += " entered the dungeon\r\n";
  }
  return text;
}

}  // namespace

game_size part_of(const game_size& size, int divisor) {
  return {size.players / divisor, size.challenges / divisor, size.events / divisor};
}

maintenance_outcome write_maintenance_game(const std::string& dir, const game_size& size,
                                           std::uint64_t seed) {
  random_numbers random(seed);
  maintenance_outcome kept;
  write_file(dir, "VKGAME.DAT", numbered("4\r\n30\r\n", bench_max_days) + "\r\n");

  // About half are away too long: their counter, one lower, passes max_days.
  std::vector<std::string> names;
  std::vector<bool> dropped;
  std::string file;
  for (std::int64_t i = 0; i < size.players; ++i) {
    names.push_back(player_name(i, random));
    std::int16_t last_on;
    const std::int64_t roll = random.between(1, 100);
    if (roll <= 50) {
      last_on = std::int16_t(random.between(-bench_max_days - 30, -bench_max_days));
    } else if (roll <= 75) {
      last_on = std::int16_t(random.between(1, 3));
    } else {
      last_on = std::int16_t(random.between(1 - bench_max_days, 0));
    }
    dropped.push_back(roll <= 50);
    if (roll > 50) ++kept.players;
    append(file, make_player(names.back(), last_on, random));
  }
  write_file(dir, "PLAYER.DAT", file);

  // A name in an event: one of the players mostly, sometimes a character long gone.
  const auto pick_name = [&](std::int64_t* index) -> std::string {
    if (size.players == 0 || random.chance(5)) {
      *index = -1;
      return numbered("Nobody ", random.between(1, 999));
    }
    *index = random.between(0, size.players - 1);
    return in_any_case(names[std::size_t(*index)], random);
  };
  const auto names_dropped = [&](std::int64_t index) {
    return index >= 0 && dropped[std::size_t(index)];
  };

  file.clear();
  for (std::int64_t i = 0; i < size.challenges; ++i) {
    using namespace challenge_fields;
    challenge tc = noise<challenge>(random);
    std::int64_t a, b;
    set_text(tc, er, pick_name(&a));
    set_text(tc, ee, pick_name(&b));
    const age_kind kind = pick_age_kind(random, 70, 15);
    tc.set(age, age_of(kind, random));
    if (kind == age_kind::live && !names_dropped(a) && !names_dropped(b)) ++kept.challenges;
    append(file, tc);
  }
  write_file(dir, "VKCHAL.DAT", file);

  // The other three differ only in layout; each mixes live, withdrawn and expired records.
  const auto write_events = [&](const char* name, auto record_kind, text_field first,
                                text_field second, text_field third, i16_field age,
                                std::int64_t* survivors) {
    using Record = decltype(record_kind);
    file.clear();
    for (std::int64_t i = 0; i < size.events; ++i) {
      Record r = noise<Record>(random);
      std::int64_t ignored;
      set_text(r, first, pick_name(&ignored));
      set_text(r, second, pick_name(&ignored));
      set_text(r, third, third.width > 42 ? "Well fought, see you in the dungeon" : "Onlooker");
      const age_kind kind = pick_age_kind(random, 40, 30);
      r.set(age, age_of(kind, random));
      if (kind == age_kind::live) ++*survivors;
      append(file, r);
    }
    write_file(dir, name, file);
  };
  write_events("VKWIN.DAT", winner{}, winner_fields::er, winner_fields::ee, winner_fields::better,
               winner_fields::age, &kept.winnings);
  write_events("VKBET.DAT", bets{}, bets_fields::er, bets_fields::ee, bets_fields::better,
               bets_fields::age, &kept.bets);
  write_events("VKMSG.DAT", message{}, message_fields::name, message_fields::from,
               message_fields::msg, message_fields::age, &kept.messages);

  write_file(dir, "VKLOG.DAT", log_text(random, 400));
  write_file(dir, "VKYLOG.DAT", log_text(random, 400));
  return kept;
}

bulletin_outcome write_bulletin_game(const std::string& dir, std::int64_t players,
                                     std::uint64_t seed) {
  random_numbers random(seed);
  std::string file;
  for (std::int64_t i = 0; i < players; ++i) {
    const std::string name = player_name(i, random);
    const auto last_on = std::int16_t(random.between(-20, 3));
    append(file, make_player(name, last_on, random));
  }
  write_file(dir, "PLAYER.DAT", file);

  // Title, frame, heading and separator, then one line per row shown; every value here
  // fits its column, so every row line has the same length (line ends as CR LF).
  constexpr std::int64_t shown_at_most = 199;
  const std::int64_t rows = std::min(players, shown_at_most);
  return {481 + 163 * rows, 372 + 79 * rows};
}

}  // namespace vk::bench
