// The record layouts of the game's binary files, shared by VKMAINT, VKBULL and the tools.
//
// A record is kept as its byte image, exactly as it lies in the file. Fields are read and
// written through typed descriptors at fixed offsets, little-endian whatever the host, so
// that every byte a program does not change leaves it as it came in: the bytes behind a
// text terminator and the fields only the game knows ride along untouched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vk {

// Record sizes, named as the game names them.
inline constexpr std::int32_t record = 834;    // player, PLAYER.DAT
inline constexpr std::int32_t chal_rec = 96;   // challenge, VKCHAL.DAT
inline constexpr std::int32_t win_rec = 130;   // winner, VKWIN.DAT
inline constexpr std::int32_t bet_rec = 134;   // bets, VKBET.DAT
inline constexpr std::int32_t mess_rec = 168;  // message, VKMSG.DAT

enum class field_type { i16, i32, u32, text };

// One field of a layout, as the tools list it. A text field of `count` > 1 is that many
// char[width] strings one after another (the player's slots, tome and scrolls).
struct field {
  std::string_view name;
  field_type type;
  std::size_t offset;
  std::size_t width;
  std::size_t count = 1;
  constexpr std::size_t size() const { return width * count; }
};

template <typename T>
struct int_field {
  std::string_view name;
  std::size_t offset;
  static constexpr std::size_t width = sizeof(T);
};
using i16_field = int_field<std::int16_t>;
using i32_field = int_field<std::int32_t>;
using u32_field = int_field<std::uint32_t>;

struct text_field {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  std::size_t count = 1;
};

template <typename T>
constexpr field describe(int_field<T> f) {
  constexpr field_type type = sizeof(T) == 2        ? field_type::i16
                              : std::is_signed_v<T> ? field_type::i32
                                                    : field_type::u32;
  return {f.name, type, f.offset, f.width, 1};
}
constexpr field describe(text_field f) {
  return {f.name, field_type::text, f.offset, f.width, f.count};
}

// True when the fields follow one another with no gap and fill exactly `size` bytes.
template <std::size_t N>
constexpr bool fills_record(const std::array<field, N>& fields, std::size_t size) {
  std::size_t at = 0;
  for (const field& f : fields) {
    if (f.offset != at || f.width == 0 || f.count == 0) return false;
    at += f.size();
  }
  return at == size;
}

// An integer field of any record image, little-endian whatever the host.
template <typename T>
T get_field(std::span<const unsigned char> bytes, int_field<T> f) {
  static_assert(std::is_integral_v<T>);
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= U(U(bytes[f.offset + i]) << (8 * i));
  return static_cast<T>(value);
}

template <typename T>
void set_field(std::span<unsigned char> bytes, int_field<T> f, T value) {
  using U = std::make_unsigned_t<T>;
  const U bits = static_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[f.offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The text of a char[width] field of any record image up to its terminator. A field without
// a terminator (damaged data) yields its whole width and never reaches into the next field.
inline std::string_view get_text(std::span<const unsigned char> bytes, text_field f,
                                 std::size_t element = 0) {
  const auto* start = reinterpret_cast<const char*>(bytes.data() + f.offset + element * f.width);
  const void* end = std::memchr(start, 0, f.width);
  return {start, end ? std::size_t(static_cast<const char*>(end) - start) : f.width};
}

// The byte image of one record of Size bytes.
template <std::size_t Size>
struct record_image {
  static constexpr std::size_t size = Size;
  std::array<unsigned char, Size> bytes{};

  template <typename T>
  T get(int_field<T> f) const {
    return get_field<T>(bytes, f);
  }
  template <typename T>
  void set(int_field<T> f, T value) {
    set_field<T>(bytes, f, value);
  }

  std::string_view text(text_field f, std::size_t element = 0) const {
    return get_text(bytes, f, element);
  }
};

// ---------------------------------------------------------------------------------------
// player, 834 bytes, PLAYER.DAT
struct player : record_image<record> {};

namespace player_fields {
inline constexpr text_field bbs_name{"bbs_name", 0, 42};
inline constexpr text_field pc_name{"pc_name", 42, 81};
inline constexpr i32_field number{"number", 123};
inline constexpr i16_field class_{"class", 127};
inline constexpr i16_field strength{"strength", 129};
inline constexpr i16_field speed{"speed", 131};
inline constexpr i16_field attack{"attack", 133};
inline constexpr i16_field intelligence{"intelligence", 135};
inline constexpr i16_field defend{"defend", 137};
inline constexpr i16_field level{"level", 139};
inline constexpr i16_field hit_points{"hit_points", 141};
inline constexpr i16_field max_hit_points{"max_hit_points", 143};
inline constexpr u32_field gold_on_hand{"gold_on_hand", 145};
inline constexpr u32_field gold_in_bank{"gold_in_bank", 149};
inline constexpr i16_field attacks{"attacks", 153};
inline constexpr text_field weapon{"weapon", 155, 31};
inline constexpr i16_field max_damage{"max_damage", 186};
inline constexpr i16_field min_damage{"min_damage", 188};
inline constexpr i16_field armor_class{"armor_class", 190};
inline constexpr text_field armor_type{"armor_type", 192, 31};
inline constexpr u32_field experience{"experience", 223};
inline constexpr i16_field vials{"vials", 227};
inline constexpr u32_field rooms_won{"rooms_won", 229};
inline constexpr i16_field shield{"shield", 233};
inline constexpr i16_field nicks{"nicks", 235};
inline constexpr i16_field dents{"dents", 237};
inline constexpr i16_field thbonus{"thbonus", 239};
inline constexpr i16_field weapon_bonus{"weapon_bonus", 241};
inline constexpr i16_field weapon_thbonus{"weapon_thbonus", 243};
inline constexpr i16_field poisoned{"poisoned", 245};
inline constexpr i16_field poison_damage{"poison_damage", 247};
inline constexpr i16_field slot{"slot", 249};
inline constexpr text_field slots{"slots", 251, 25, 7};
inline constexpr text_field tome{"tome", 426, 25, 11};
inline constexpr text_field scrolls{"scrolls", 701, 25, 5};
inline constexpr i16_field page{"page", 826};
inline constexpr i16_field last_on{"last_on", 828};
inline constexpr i16_field dungeon{"dungeon", 830};
inline constexpr i16_field make_vial{"make_vial", 832};

inline constexpr std::array all{
    describe(bbs_name),      describe(pc_name),        describe(number),
    describe(class_),        describe(strength),       describe(speed),
    describe(attack),        describe(intelligence),   describe(defend),
    describe(level),         describe(hit_points),     describe(max_hit_points),
    describe(gold_on_hand),  describe(gold_in_bank),   describe(attacks),
    describe(weapon),        describe(max_damage),     describe(min_damage),
    describe(armor_class),   describe(armor_type),     describe(experience),
    describe(vials),         describe(rooms_won),      describe(shield),
    describe(nicks),         describe(dents),          describe(thbonus),
    describe(weapon_bonus),  describe(weapon_thbonus), describe(poisoned),
    describe(poison_damage), describe(slot),           describe(slots),
    describe(tome),          describe(scrolls),        describe(page),
    describe(last_on),       describe(dungeon),        describe(make_vial)};
static_assert(fills_record(all, record));
static_assert(all.size() == 39);
}  // namespace player_fields

// The name of a player's class (player_fields::class_), empty for a code the game does not
// name.
constexpr std::string_view class_name(std::int64_t code) {
  switch (code) {
    case 1:
      return "Warrior";
    case 2:
      return "Cleric";
    case 3:
      return "Wizard";
    default:
      return {};
  }
}

// The game's letter case: only the ASCII letters have two cases; every other byte, 0x80 and
// up included, is its own.
constexpr bool is_ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr char ascii_upper(char c) {
  return is_ascii_lower(c) ? char(c - 'a' + 'A') : c;
}
constexpr char ascii_lower(char c) {
  return is_ascii_upper(c) ? char(c - 'A' + 'a') : c;
}
// `text` with its ASCII letters in upper case, or in lower case.
inline std::string in_ascii_upper(std::string text) {
  for (char& c : text) c = ascii_upper(c);
  return text;
}
inline std::string in_ascii_lower(std::string text) {
  for (char& c : text) c = ascii_lower(c);
  return text;
}

// Two names of the game, of characters or of its files, are the same when they differ at
// most in the case of the ASCII letters: every other byte, 0x80 and up included, matches
// only itself.
constexpr bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// challenge, 96 bytes, VKCHAL.DAT
struct challenge : record_image<chal_rec> {};

namespace challenge_fields {
inline constexpr text_field er{"er", 0, 42};
inline constexpr text_field ee{"ee", 42, 42};
inline constexpr i16_field accepted{"accepted", 84};
inline constexpr i16_field age{"age", 86};
inline constexpr i16_field fights{"fights", 88};
inline constexpr i16_field er_won{"er_won", 90};
inline constexpr i16_field ee_won{"ee_won", 92};
inline constexpr i16_field purse{"purse", 94};

inline constexpr std::array all{describe(er),     describe(ee),     describe(accepted),
                                describe(age),    describe(fights), describe(er_won),
                                describe(ee_won), describe(purse)};
static_assert(fills_record(all, chal_rec));
}  // namespace challenge_fields

// ---------------------------------------------------------------------------------------
// winner, 130 bytes, VKWIN.DAT
struct winner : record_image<win_rec> {};

namespace winner_fields {
inline constexpr text_field er{"er", 0, 42};
inline constexpr text_field ee{"ee", 42, 42};
inline constexpr text_field better{"better", 84, 42};
inline constexpr i16_field winnings{"winnings", 126};
inline constexpr i16_field age{"age", 128};

inline constexpr std::array all{describe(er), describe(ee), describe(better), describe(winnings),
                                describe(age)};
static_assert(fills_record(all, win_rec));
}  // namespace winner_fields

// ---------------------------------------------------------------------------------------
// bets, 134 bytes, VKBET.DAT
struct bets : record_image<bet_rec> {};

namespace bets_fields {
inline constexpr text_field er{"er", 0, 42};
inline constexpr text_field ee{"ee", 42, 42};
inline constexpr text_field better{"better", 84, 42};
inline constexpr i16_field bet{"bet", 126};
inline constexpr i16_field on_who{"on_who", 128};
inline constexpr i16_field how_many{"how_many", 130};
inline constexpr i16_field age{"age", 132};

inline constexpr std::array all{describe(er),  describe(ee),     describe(better),
                                describe(bet), describe(on_who), describe(how_many),
                                describe(age)};
static_assert(fills_record(all, bet_rec));
}  // namespace bets_fields

// ---------------------------------------------------------------------------------------
// message, 168 bytes, VKMSG.DAT
struct message : record_image<mess_rec> {};

namespace message_fields {
inline constexpr text_field name{"name", 0, 42};
inline constexpr text_field from{"from", 42, 42};
inline constexpr text_field msg{"msg", 84, 82};
inline constexpr i16_field age{"age", 166};

inline constexpr std::array all{describe(name), describe(from), describe(msg), describe(age)};
static_assert(fills_record(all, mess_rec));
}  // namespace message_fields

// The images are plain bytes: no padding, so a record is read and written as one block.
static_assert(sizeof(player) == record && sizeof(challenge) == chal_rec);
static_assert(sizeof(winner) == win_rec && sizeof(bets) == bet_rec);
static_assert(sizeof(message) == mess_rec);

// The fields this system interprets, at the offsets the game relies on.
static_assert(player_fields::number.offset == 123 && player_fields::class_.offset == 127);
static_assert(player_fields::gold_on_hand.offset == 145);
static_assert(player_fields::experience.offset == 223 && player_fields::rooms_won.offset == 229);
static_assert(player_fields::last_on.offset == 828 && player_fields::make_vial.offset == 832);
static_assert(challenge_fields::age.offset == 86 && winner_fields::age.offset == 128);
static_assert(bets_fields::age.offset == 132 && message_fields::age.offset == 166);

}  // namespace vk
