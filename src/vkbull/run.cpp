#include "failure.hpp"
#include "game_directory.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {

int run_bulletin(platform::file_system& fs, std::ostream& out) {
  return run_to_the_end("VKBULL", out, [&] {
    take_game_directory(fs);
    const std::optional<ranking> table = load_ranking(fs);
    if (!table) {
      // Nothing to rank: both bulletins stay as they were.
      out << "No players to process for bulletin.\n";
      return 0;
    }
    write_bulletins(fs, *table);
    return 0;
  });
}

}  // namespace vk::bull
