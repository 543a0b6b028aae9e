// Players and challenges for maintenance tests, every byte set so that a moved or lost
// byte shows.
#pragma once

#include <string>

#include "support/game_dir.hpp"
#include "support/players.hpp"

namespace vk::test {

inline player make_player(const std::string& name, std::int16_t last_on, unsigned seed = 1) {
  return player_builder(name, seed)
      .with(player_fields::last_on, last_on)
      .with(player_fields::make_vial, std::int16_t{0});
}

inline challenge make_challenge(const std::string& er, const std::string& ee, std::int16_t age,
                                unsigned seed = 1) {
  challenge tc = patterned<challenge>(seed);
  set_text(tc, challenge_fields::er, er);
  set_text(tc, challenge_fields::ee, ee);
  tc.set(challenge_fields::age, age);
  return tc;
}

// The record as the maintenance run leaves a player who stays.
inline player kept(player pc, std::int32_t number, std::int16_t last_on) {
  pc.set(player_fields::number, number);
  pc.set(player_fields::last_on, last_on);
  return pc;
}

template <typename Record>
Record aged(Record r, i16_field age, std::int16_t to) {
  r.set(age, to);
  return r;
}

}  // namespace vk::test
