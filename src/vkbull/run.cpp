/*
 * Takes the game directory, loads the ranking and writes both bulletins, in that order; a step
 * that throws skips the later ones, so a failed load leaves both bulletins untouched.
 */
#include "failure.hpp"
#include "game_directory.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {

const char usage[] =
    "VKBULL: the player ranking bulletins.\n"
    "\n"
    "Usage: VKBULL             the bulletins of the game in the current directory\n"
    "       VKBULL --version   the version\n"
    "       VKBULL --help      this text (also -h or /?)\n"
    "Any other arguments are ignored.\n"
    "\n"
    "Run it in the game's directory after VKMAINT. It reads PLAYER.DAT and writes the best\n"
    "199 players as VKBULL.ANS (ANSI colour) and VKBULL.MSG (plain text), each whole to\n"
    "VKBULL.TMP first.\n"
    "\n"
    "Exit status: 0 when the bulletins were written, or when there is no PLAYER.DAT (both\n"
    "then stay as they were); 1 after a failure, told in one line on standard output and its\n"
    "reason in one line on standard error.\n";

int run_bulletin(platform::file_system& fs, std::ostream& out) {
  // A stream without a buffer starts in the bad state, so whatever is written to it goes nowhere.
  std::ostream nowhere(nullptr);  // the reason is dropped
  return run_bulletin(fs, out, nowhere);
}

int run_bulletin(platform::file_system& fs, std::ostream& out, std::ostream& err) {
  return run_to_the_end("VKBULL", out, err, [&] {
    take_game_directory(fs);
    const std::optional<ranking> table = load_ranking(fs);
    if (!table) {
      // Nothing to rank: both bulletins stay as they were.
      out << "No players to process for bulletin.\n";
      return 0;
    }
    // A PLAYER.DAT that opens but yields no records gives an empty table, not nullopt, so both
    // bulletins are rewritten with headings and no rows.
    write_bulletins(fs, *table);
    return 0;
  });
}

}  // namespace vk::bull
