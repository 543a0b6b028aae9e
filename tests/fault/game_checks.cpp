#include "fault/game_checks.hpp"

#include <sstream>

#include "records.hpp"
#include "support/game_dir.hpp"
#include "vkmaint/game_fixture.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::fault {
namespace {

using test::bytes;
using test::image_bytes;
using test::make_challenge;
using test::make_player;
using test::patterned;

template <typename Record>
bytes event_file(i16_field age, std::initializer_list<std::int16_t> ages, unsigned seed) {
  bytes out;
  for (std::int16_t a : ages) {
    Record r = patterned<Record>(seed++);
    r.set(age, a);
    out += image_bytes(r);
  }
  return out;
}

}  // namespace

game representative_game() {
  game g;
  g.name = "representative";
  g.dropped = {"Brunhild", "Dagmar"};
  g.files["VKGAME.DAT"] = "3\r\n30\r\n5\r\n";

  player alaric = make_player("Alaric", 3, 1);  // active: stays, and gets the vial ordered
  alaric.set(player_fields::make_vial, std::int16_t{1});
  alaric.set(player_fields::vials, std::int16_t{2});
  const std::vector<player> players{
      alaric,
      make_player("Brunhild", -5, 2),  // a sixth day away with max_days 5: dropped
      make_player("Cedric", 0, 3),     // a first day away: stays
      make_player("Dagmar", -7, 4),    // dropped
      make_player("Eadwig", -4, 5),    // the fifth day away: stays
  };
  g.files["PLAYER.DAT"] = test::file_of(players) + bytes(300, 'p');

  const std::vector<challenge> challenges{
      make_challenge("Alaric", "Cedric", 0, 11),    // lives on
      make_challenge("BRUNHILD", "Alaric", 1, 12),  // withdrawn: names a dropped player
      make_challenge("Cedric", "dagmar", 2, 13),    // withdrawn
      make_challenge("Eadwig", "Alaric", 4, 14),    // lives on, at the limit
      make_challenge("Alaric", "Eadwig", 5, 15),    // expires
      make_challenge("Cedric", "Eadwig", -1, 16),   // withdrawn before this run
  };
  g.files["VKCHAL.DAT"] = test::file_of(challenges) + bytes(40, 'c');
  g.files["VKWIN.DAT"] = event_file<winner>(winner_fields::age, {0, -3, 5, 2}, 21);
  g.files["VKBET.DAT"] = event_file<bets>(bets_fields::age, {4, 7, -2}, 31) + bytes(7, 'b');
  g.files["VKMSG.DAT"] = event_file<message>(message_fields::age, {0, -5, 1, 9}, 41);
  g.files["VKLOG.DAT"] = "today's log\r\n";
  g.files["VKYLOG.DAT"] = "yesterday's log\r\n";
  g.size_after = {{"PLAYER.DAT", 3 * record},
                  {"VKCHAL.DAT", 2 * chal_rec},
                  {"VKWIN.DAT", 2 * win_rec},
                  {"VKBET.DAT", bet_rec},
                  {"VKMSG.DAT", 2 * mess_rec}};
  return g;
}

game trimmed_game() {
  game g;
  g.name = "trimmed";
  g.dropped = {"Gone"};
  g.files["VKGAME.DAT"] = "3 30 2";
  g.files["PLAYER.DAT"] =
      test::file_of(std::vector{make_player("Gone", -2, 6), make_player("Here", 1, 7)});
  g.files["VKCHAL.DAT"] = test::file_of(
      std::vector{make_challenge("Here", "gONE", 0, 17), make_challenge("Gone", "Here", 1, 18)});
  g.files["VKWIN.DAT"] = event_file<winner>(winner_fields::age, {2, -1}, 27);
  g.files["VKBET.DAT"] = "";
  g.files["VKLOG.DAT"] = "today's log\r\n";
  g.size_after = {{"PLAYER.DAT", record}};
  return g;
}

game everyone_dropped_game() {
  game g;
  g.name = "everyone_dropped";
  g.dropped = {"Osric", "Wulfstan", "Hild"};
  g.files["VKGAME.DAT"] = "3\r\n30\r\n4\r\n";
  player osric = make_player("Osric", -4, 8);  // a fifth day away with max_days 4
  osric.set(player_fields::make_vial, std::int16_t{1});
  g.files["PLAYER.DAT"] = test::file_of(std::vector{osric, make_player("Wulfstan", -9, 9),
                                                    make_player("Hild", -32768, 10)}) +
                          bytes(500, 'p');
  g.files["VKCHAL.DAT"] = test::file_of(
      std::vector{make_challenge("osric", "WULFSTAN", 0, 19),    // withdrawn: names two of them
                  make_challenge("Aelfric", "Hild", 1, 20),      // withdrawn
                  make_challenge("Aelfric", "Godwin", 2, 21)});  // names none of them: lives on
  g.files["VKWIN.DAT"] = event_file<winner>(winner_fields::age, {1, 4}, 28);
  g.files["VKMSG.DAT"] = event_file<message>(message_fields::age, {-1, 0}, 48);
  g.files["VKLOG.DAT"] = "today's log\r\n";
  g.files["VKYLOG.DAT"] = "yesterday's log\r\n";
  g.size_after = {{"VKCHAL.DAT", chal_rec}, {"VKWIN.DAT", win_rec}, {"VKMSG.DAT", mess_rec}};
  return g;
}

clean_run run_clean(const memory::directory_state& files) {
  memory::memory_file_system fs(files);
  std::ostringstream out;
  const int status = maint::run_maintenance(fs, out);
  EXPECT_EQ(status, 0) << out.str();
  return {files, fs.visible(), fs.operations()};
}

namespace {

testing::AssertionResult kept(const std::string& violation) {
  if (violation.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << violation;
}

}  // namespace

testing::AssertionResult old_or_new(const memory::directory_state& state, const clean_run& clean,
                                    const game& g) {
  return kept(old_or_new_violation(state, clean.before, clean.after, g.dropped));
}

testing::AssertionResult ended_soundly(int status, const std::string& output,
                                       const memory::directory_state& left, const clean_run& clean,
                                       const memory::operation& failed) {
  return kept(failed_run_violation(status, output, left, clean.after, failed));
}

testing::AssertionResult rerun_ends_soundly(const memory::directory_state& state) {
  if (state.count("PLAYER.DAT")) return kept(rerun_violation(state));
  memory::memory_file_system fs(state);
  std::ostringstream out;
  const int status = maint::run_maintenance(fs, out);
  if (status == 1 && out.str() == "Error: Could not open PLAYER.DAT file.\n" &&
      fs.visible() == state)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "without a player file the rerun ended with status " << status << ": " << out.str();
}

}  // namespace vk::fault
