#include "failure.hpp"
#include "game_directory.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {

int run_bulletin(platform::file_system& fs, std::ostream& out) {
  try {
    take_game_directory(fs);
    const ranking table = load_ranking(fs);
    write_bulletins(fs, table);
  } catch (const run_failure& failure) {
    out << failure.message;
    return failure.status;
  }
  return 0;
}

}  // namespace vk::bull
