// Player files and the bulletins expected from them, built from the bulletin format: every
// line end is CR LF on disk, and the cells of a row are given as they show on screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.hpp"
#include "support/game_dir.hpp"
#include "support/players.hpp"

namespace vk::bull::expect {

// A player whose bytes outside the ranked fields are all set, behind the name's terminator
// too, so that reading a byte too many shows in the bulletin.
inline player player_of(const std::string& name, std::int16_t class_, std::int16_t level,
                        std::uint32_t experience, std::uint32_t rooms_won, unsigned seed = 7) {
  return test::player_builder(name, seed)
      .with(player_fields::class_, class_)
      .with(player_fields::level, level)
      .with(player_fields::experience, experience)
      .with(player_fields::rooms_won, rooms_won);
}

inline std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The six cells of a row, exactly as they show on screen.
struct cells {
  std::string number, name, class_text, level, experience, rooms;
};

inline std::string frame(const char* left, const char* joint, const char* right) {
  const std::string fill = "\xcd";
  auto run = [&](int width) {
    std::string s;
    for (int k = 0; k < width; ++k) s += fill;
    return s;
  };
  return std::string("  ") + left + run(3) + joint + run(42) + joint + run(7) + joint + run(5) +
         joint + run(6) + joint + run(5) + right + "\r\n";
}

inline constexpr const char* title = "                          Valdemorkhast Player Ranking\r\n";

inline std::string ans_file(const std::vector<cells>& rows) {
  std::string text =
      std::string("\x1b[1;31m") + title + "\x1b[1;34m" + frame("\xc9", "\xcb", "\xbb");
  text +=
      "  \xba \x1b[1;33m#\x1b[1;34m \xba\x1b[1;33m                Name                     "
      "\x1b[1;34m \xba\x1b[1;33m Class \x1b[1;34m\xba\x1b[1;33mLevel\x1b[1;34m\xba\x1b[1;33m "
      "Exp. \x1b[1;34m\xba\x1b[1;33mRooms\x1b[1;34m\xba\r\n";
  text += frame("\xcc", "\xce", "\xb9");
  const std::string between = "\x1b[1;34m\xba\x1b[1;32m";
  for (const cells& c : rows)
    text.append("  \xba\x1b[1;32m")
        .append(c.number)
        .append(between)
        .append(c.name)
        .append(between)
        .append(c.class_text)
        .append(between)
        .append(c.level)
        .append(between)
        .append(c.experience)
        .append(between)
        .append(c.rooms)
        .append("\x1b[1;34m\xba\r\n");
  return text + frame("\xc8", "\xca", "\xbc") + "\x1b[0m" + "\x1b[2;37m";
}

inline std::string msg_file(const std::vector<cells>& rows) {
  const std::string rule =
      "  +-------------------------------------------------------------------------+\r\n";
  std::string text = title + rule;
  text += "  | # |                Name                      | Class |Level| Exp. |Rooms|\r\n";
  text += "  |---|------------------------------------------|-------|-----|------|-----|\r\n";
  for (const cells& c : rows)
    text += "  |" + c.number + "|" + c.name + "|" + c.class_text + "|" + c.level + "|" +
            c.experience + "|" + c.rooms + "|\r\n";
  return text + rule;
}

}  // namespace vk::bull::expect
