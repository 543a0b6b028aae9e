// The players of the tests: every byte set from a seed, behind the name's terminator too, so
// that a byte moved, lost or read too many shows; then the fields a test cares about.
#pragma once

#include <string>

#include "records.hpp"
#include "support/game_dir.hpp"

namespace vk::test {

class player_builder {
 public:
  player_builder(const std::string& name, unsigned seed) : pc_(patterned<player>(seed)) {
    set_text(pc_, player_fields::pc_name, name);
  }

  template <typename T>
  player_builder& with(int_field<T> f, T value) {
    pc_.set(f, value);
    return *this;
  }

  operator player() const { return pc_; }  // NOLINT(google-explicit-constructor)

 private:
  player pc_;
};

}  // namespace vk::test
