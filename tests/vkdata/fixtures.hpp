// Record files built byte by byte from the layouts, for the tool's tests.
#pragma once

#include <string>

#include "lib/base64.hpp"
#include "lib/record_types.hpp"

namespace vk::test {

// How the tool answers an unknown field of a player record: with the record's fields, written
// out here from the layout.
inline const std::string player_fields_listed =
    "its fields are bbs_name, pc_name, number, class, strength, speed, attack, intelligence, "
    "defend, level, hit_points, max_hit_points, gold_on_hand, gold_in_bank, attacks, weapon, "
    "max_damage, min_damage, armor_class, armor_type, experience, vials, rooms_won, shield, "
    "nicks, dents, thbonus, weapon_bonus, weapon_thbonus, poisoned, poison_damage, slot, "
    "slots, tome, scrolls, page, last_on, dungeon and make_vial";

// Puts `bytes` and a terminator into text `element` of a text field, leaving the bytes
// behind the terminator as they were.
inline void put_text(std::string& image, const field& f, const std::string& bytes,
                     std::size_t element = 0) {
  const std::size_t at = f.offset + element * f.width;
  image.replace(at, bytes.size(), bytes);
  if (bytes.size() < f.width) image[at + bytes.size()] = '\0';
}

// `count` records of `type` whose every byte is set: numbers of every size and sign, and
// texts of every kind with arbitrary bytes behind their terminators: names in code page
// 437, empty texts, texts that fill their field with no terminator, control bytes.
inline std::string arbitrary_records(const data::record_type& type, int count) {
  std::string file;
  for (int r = 0; r < count; ++r) {
    std::string image(type.size, '\0');
    for (std::size_t i = 0; i < type.size; ++i)
      image[i] = static_cast<char>((unsigned(r) * 37 + i * 11 + 5) & 0xFF);
    for (const field& f : type.fields) {
      if (f.type != field_type::text) continue;
      for (std::size_t e = 0; e < f.count; ++e) {
        switch ((e + f.offset + unsigned(r)) % 4) {
          case 0:
            put_text(image, f, "Bj\x94rn \xc9\xcd\xbb", e);
            break;
          case 1:
            put_text(image, f, "", e);
            break;
          case 2:
            put_text(image, f, std::string(f.width, '\xdb'), e);
            break;
          case 3:
            put_text(image, f, "A\x1b[1m\x7f", e);
            break;
        }
      }
    }
    file += image;
  }
  return file;
}

}  // namespace vk::test
