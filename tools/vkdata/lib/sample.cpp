#include "lib/sample.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "lib/record_fields.hpp"
#include "lib/record_types.hpp"
#include "random_numbers.hpp"
#include "records.hpp"

namespace vk::data {
namespace {

constexpr std::int16_t max_days = 14;

constexpr std::array<std::string_view, 36> first_names{
    "Aldric",  "Brenna",  "Corwin", "Dagny",  "Elowen", "Fenris", "Gwendolyn", "Halvard", "Isolde",
    "Jörmund", "Kestrel", "Lorcan", "Maëlle", "Njal",   "Oriane", "Perrin",    "Quillon", "Rowena",
    "Sigrun",  "Torvald", "Ulric",  "Vesna",  "Wystan", "Xanthe", "Yrsa",      "Zoltan",  "Björn",
    "Cédric",  "Dmitra",  "Eirik",  "Freya",  "Gareth", "Hilde",  "Ingvar",    "Jessa",   "Kaelen"};
constexpr std::array<std::string_view, 14> epithets{"",
                                                    " the Bold",
                                                    " Ironhand",
                                                    " of the Fens",
                                                    " Duskwalker",
                                                    " the Grey",
                                                    " Ravenshield",
                                                    "",
                                                    " the Younger",
                                                    " Stormborn",
                                                    " of Ashford",
                                                    "",
                                                    " the Quiet",
                                                    " Thornheart"};
constexpr std::array<std::string_view, 12> handles{
    "Night Owl", "DRAGONFLY", "modem_mike", "Sysop",    "Jolt Cola", "CARRIER LOST",
    "Zed",       "BlueBox",   "Phreak",     "Lady Ann", "Grumpy",    "Tom Bombadil"};
constexpr std::array<std::array<std::string_view, 4>, 3> weapons{{
    {"Short Sword", "Battle Axe", "Bastard Sword", "Great Flail of Ruin"},
    {"Mace", "Warhammer", "Morning Star", "Hammer of Dawn"},
    {"Staff", "Dagger", "Rune Staff", "Staff of the Magi"},
}};
constexpr std::array<std::array<std::string_view, 4>, 3> armors{{
    {"Leather", "Chain Mail", "Plate Mail", "Dragon Plate"},
    {"Padded Robe", "Scale Mail", "Blessed Mail", "Vestments of Light"},
    {"Robe", "Cloak", "Silk Robe", "Robe of Stars"},
}};
constexpr std::array<std::string_view, 10> items{
    "Healing Potion", "Torch",      "50' of Rope", "Iron Key",  "Lantern",
    "Elven Bread",    "Holy Water", "Silver Ring", "Map Piece", "Skeleton Key"};
constexpr std::array<std::string_view, 11> spells{
    "Magic Missile", "Cure Light",   "Sleep",    "Fireball",    "Shield",      "Bless",
    "Lightning",     "Cure Serious", "Teleport", "Dispel Evil", "Meteor Swarm"};
constexpr std::array<std::string_view, 5> scroll_names{"Scroll of Light", "Scroll of Fear",
                                                       "Scroll of Return", "Scroll of Warding",
                                                       "Scroll of Wisdom"};
constexpr std::array<std::string_view, 10> messages{
    "Meet me in the dungeon at dawn, if you dare.",
    "You got lucky last night. It won't happen again.",
    "Thanks for the healing potion!",
    "I accept your challenge. Bring a bigger sword.",
    "Anyone know where the Iron Key goes? Level 7 is driving me mad.",
    "Watch your back on level 3 - there's a troll.",
    "Our bet stands: 200 gold says you lose.",
    "Nice win. Buy me an ale at the inn?",
    "The sysop says the game resets at 4 am.",
    "Stop stealing my kills!"};
constexpr std::array<std::string_view, 6> log_events{"entered the realm",  "won a room on level",
                                                     "was slain on level", "bought a vial",
                                                     "challenged",         "left the realm"};

// The sample's own fields go in by name; a value that does not fit is a fault here.
class record_builder {
 public:
  explicit record_builder(const record_type& type) : type_(type), image_(type.size, '\0') {}
  record_builder& set(std::string_view name, std::int64_t value) {
    if (store_integer(*find_field(type_, name), value, image_)) throw std::logic_error("sample");
    return *this;
  }
  record_builder& set(std::string_view name, std::string_view text, std::size_t element = 0) {
    if (store_text(*find_field(type_, name), element, text, image_))
      throw std::logic_error("sample");
    return *this;
  }
  const std::string& image() const { return image_; }

 private:
  const record_type& type_;
  std::string image_;
};

struct sample_player {
  std::string name;
  bool leaving;  // absent long enough for the next run to drop
};

// One of more than four hundred names, none given twice.
std::string player_name(random_numbers& rng, std::vector<std::string>& taken) {
  for (;;) {
    // One draw after the other, the epithet first: the operands of + may be evaluated in
    // either order, and compilers for other machines did not take the same one.
    const std::string_view epithet = rng.pick(epithets);
    std::string name = std::string(rng.pick(first_names)) + std::string(epithet);
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    taken.push_back(name);
    return name;
  }
}

std::string make_players(const sample_options& options, random_numbers& rng,
                         std::vector<sample_player>& players) {
  const record_type& type = *find_record_type("player");
  std::vector<std::string> taken;
  std::string file;
  for (int i = 0; i < options.players; ++i) {
    record_builder pc(type);
    // Every class is there: the first three players take one each.
    const int class_code = i < 3 ? i + 1 : rng.between(1, 3);
    const std::int64_t level_base = rng.between(1, 12);  // first, as for the name
    const int level = int(std::min<std::int64_t>(level_base + rng.between(0, 12), 25));
    const std::string name = player_name(rng, taken);
    // Absence: most played recently; some have stayed away, one in six about to be dropped.
    int last_on;
    const int roll = rng.between(1, 100);
    const bool leaving = (i % 6 == 4) || roll > 95;
    if (leaving)
      last_on = -max_days;
    else if (roll <= 40)
      last_on = rng.between(1, 3);
    else if (roll <= 60)
      last_on = 0;
    else
      last_on = -rng.between(1, max_days - 1);
    players.push_back({name, leaving});

    const int hit_points = 10 + level * rng.between(4, 9);
    const int tier = std::min(level / 7, 3);
    pc.set("bbs_name", rng.pick(handles))
        .set("pc_name", name)
        .set("number", i + 1)
        .set("class", class_code)
        .set("strength", rng.between(6, 18) + (class_code == 1 ? 2 : 0))
        .set("speed", rng.between(6, 18))
        .set("attack", rng.between(3, 10) + level / 3)
        .set("intelligence", rng.between(6, 18) + (class_code == 3 ? 2 : 0))
        .set("defend", rng.between(3, 10) + level / 4)
        .set("level", level)
        .set("hit_points", hit_points - rng.between(0, hit_points / 2))
        .set("max_hit_points", hit_points)
        .set("gold_on_hand", std::int64_t(rng.between(0, 500)) * level)
        .set("gold_in_bank", std::int64_t(rng.between(0, 4000)) * level)
        .set("attacks", 1 + level / 10)
        .set("weapon", weapons[std::size_t(class_code - 1)][std::size_t(tier)])
        .set("max_damage", 4 + level + tier * 3)
        .set("min_damage", 1 + level / 3)
        .set("armor_class", 10 - tier * 2 - rng.between(0, 2))
        .set("armor_type", armors[std::size_t(class_code - 1)][std::size_t(tier)])
        .set("experience", std::int64_t(level) * level * 120 + rng.between(0, 900))
        .set("vials", rng.between(0, 5))
        .set("rooms_won", level * 3 + rng.between(0, 10))
        .set("shield", class_code == 3 ? 0 : rng.between(0, 3))
        .set("nicks", rng.between(0, 4))
        .set("dents", rng.between(0, 4))
        .set("thbonus", level / 5)
        .set("weapon_bonus", tier)
        .set("weapon_thbonus", tier)
        .set("poisoned", rng.chance(10) ? 1 : 0)
        .set("poison_damage", rng.chance(10) ? rng.between(1, 4) : 0)
        .set("slot", 0)
        .set("page", rng.between(0, 3))
        .set("last_on", last_on)
        .set("dungeon", rng.between(1, 1 + level / 3))
        .set("make_vial", rng.chance(25) ? 1 : 0);
    const int carried = rng.between(1, 7);
    for (int s = 0; s < carried; ++s) pc.set("slots", rng.pick(items), std::size_t(s));
    pc.set("slot", carried);
    if (class_code != 1) {
      const int known = std::min(1 + level / 3, int(spells.size()));
      for (int s = 0; s < known; ++s) pc.set("tome", spells[std::size_t(s)], std::size_t(s));
    }
    const int scrolls = rng.between(0, 3);
    for (int s = 0; s < scrolls; ++s) pc.set("scrolls", rng.pick(scroll_names), std::size_t(s));
    file += pc.image();
  }
  return file;
}

// Two different players, the first one of those about to leave when asked and there is one.
std::pair<std::size_t, std::size_t> two_players(random_numbers& rng,
                                                const std::vector<sample_player>& players,
                                                bool with_leaver) {
  std::size_t a = std::size_t(rng.between(0, int(players.size()) - 1));
  if (with_leaver) {
    for (std::size_t k = 0; k < players.size(); ++k) {
      const std::size_t candidate = (a + k) % players.size();
      if (players[candidate].leaving) {
        a = candidate;
        break;
      }
    }
  }
  std::size_t b = std::size_t(rng.between(0, int(players.size()) - 2));
  if (b >= a) ++b;
  return {a, b};
}

// The names the game wrote were typed by callers: now and then in other letter case.
std::string as_typed(random_numbers& rng, const std::string& name) {
  if (!rng.chance(15)) return name;
  return in_ascii_upper(name);
}

int age(random_numbers& rng) {
  // A few of every file are due to expire at the next run.
  return rng.chance(20) ? max_days : rng.between(0, max_days - 1);
}

std::string log_of(random_numbers& rng, const std::vector<sample_player>& players, int lines) {
  std::string log;
  int minute = rng.between(0, 59), hour = rng.between(0, 5);
  for (int l = 0; l < lines; ++l) {
    minute += rng.between(1, 80);
    hour = (hour + minute / 60) % 24;
    minute %= 60;
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    const auto [a, b] = two_players(rng, players, false);
    std::string event(rng.pick(log_events));
    if (event.ends_with("level")) event += " " + std::to_string(rng.between(1, 9));
    if (event == "challenged") event += " " + players[b].name;
    log += std::string(time) + " " + players[a].name + " " + event + "\r\n";
  }
  return log;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> make_sample(const sample_options& options) {
  random_numbers rng(options.seed);
  std::vector<sample_player> players;
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("VKGAME.DAT", "3\r\n30\r\n" + std::to_string(max_days) + "\r\n");
  files.emplace_back("PLAYER.DAT", make_players(options, rng, players));

  const std::size_t n = players.size();
  std::string challenges, winnings, bet_file, message_file;
  if (n >= 2) {
    const int challenge_count = std::max(2, int(n) / 2);
    for (int c = 0; c < challenge_count; ++c) {
      const auto [er, ee] = two_players(rng, players, c % 3 == 0);
      const int fights = rng.between(0, 5);
      const int er_won = rng.between(0, fights);
      challenges += record_builder(*find_record_type("challenge"))
                        .set("er", players[er].name)
                        .set("ee", as_typed(rng, players[ee].name))
                        .set("accepted", fights > 0 ? 1 : rng.between(0, 1))
                        .set("age", age(rng))
                        .set("fights", fights)
                        .set("er_won", er_won)
                        .set("ee_won", fights - er_won)
                        .set("purse", rng.between(1, 20) * 50)
                        .image();
    }
    for (std::size_t w = 0; w < n / 3 + 1; ++w) {
      const auto [er, ee] = two_players(rng, players, false);
      winnings += record_builder(*find_record_type("winner"))
                      .set("er", players[er].name)
                      .set("ee", players[ee].name)
                      .set("better", players[std::size_t(rng.between(0, int(n) - 1))].name)
                      .set("winnings", rng.between(1, 40) * 25)
                      .set("age", age(rng))
                      .image();
    }
    for (std::size_t b = 0; b < n / 3 + 1; ++b) {
      const auto [er, ee] = two_players(rng, players, false);
      bet_file += record_builder(*find_record_type("bets"))
                      .set("er", players[er].name)
                      .set("ee", players[ee].name)
                      .set("better", players[std::size_t(rng.between(0, int(n) - 1))].name)
                      .set("bet", rng.between(1, 20) * 10)
                      .set("on_who", rng.between(1, 2))
                      .set("how_many", rng.between(1, 3))
                      .set("age", age(rng))
                      .image();
    }
    for (std::size_t m = 0; m < n / 2 + 2; ++m) {
      const auto [to, from] = two_players(rng, players, false);
      message_file += record_builder(*find_record_type("message"))
                          .set("name", players[to].name)
                          .set("from", players[from].name)
                          .set("msg", rng.pick(messages))
                          .set("age", age(rng))
                          .image();
    }
  }
  if (n >= 2) {
    files.emplace_back("VKCHAL.DAT", challenges);
    files.emplace_back("VKWIN.DAT", winnings);
    files.emplace_back("VKBET.DAT", bet_file);
    files.emplace_back("VKMSG.DAT", message_file);
    files.emplace_back("VKYLOG.DAT", log_of(rng, players, 8 + int(n)));
    files.emplace_back("VKLOG.DAT", log_of(rng, players, 8 + int(n)));
  }
  return files;
}

}  // namespace vk::data
