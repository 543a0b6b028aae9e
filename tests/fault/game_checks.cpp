#include "fault/game_checks.hpp"

#include <algorithm>
#include <sstream>

#include "records.hpp"
#include "support/game_dir.hpp"
#include "vkmaint/maintenance.hpp"

namespace vk::fault {
namespace {

using test::bytes;
using test::image_bytes;
using test::patterned;
using test::set_text;

player make_player(const std::string& name, std::int16_t last_on, unsigned seed) {
  player pc = patterned<player>(seed);
  set_text(pc, player_fields::pc_name, name);
  pc.set(player_fields::last_on, last_on);
  pc.set(player_fields::make_vial, std::int16_t{0});
  return pc;
}

challenge make_challenge(const std::string& er, const std::string& ee, std::int16_t age,
                         unsigned seed) {
  challenge tc = patterned<challenge>(seed);
  set_text(tc, challenge_fields::er, er);
  set_text(tc, challenge_fields::ee, ee);
  tc.set(challenge_fields::age, age);
  return tc;
}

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

bool same_name(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

bool names_dropped(const challenge& tc, const game& g) {
  return std::any_of(g.dropped.begin(), g.dropped.end(), [&](const std::string& name) {
    return same_name(tc.text(challenge_fields::er), name) ||
           same_name(tc.text(challenge_fields::ee), name);
  });
}

challenge challenge_at(const bytes& file, std::size_t at) {
  challenge tc;
  std::copy_n(file.begin() + std::ptrdiff_t(at), chal_rec, tc.bytes.begin());
  return tc;
}

// The old challenge file with some of the dropped players' challenges withdrawn in place.
bool partly_withdrawn(const bytes& now, const bytes& old, const game& g) {
  if (now.size() != old.size()) return false;
  const std::size_t whole = old.size() - old.size() % chal_rec;
  if (!std::equal(now.begin() + std::ptrdiff_t(whole), now.end(),
                  old.begin() + std::ptrdiff_t(whole)))
    return false;
  for (std::size_t at = 0; at < whole; at += chal_rec) {
    const challenge was = challenge_at(old, at), is = challenge_at(now, at);
    if (is.bytes == was.bytes) continue;
    challenge withdrawn = was;
    withdrawn.set(challenge_fields::age, std::int16_t{-1});
    if (!names_dropped(was, g) || is.bytes != withdrawn.bytes) return false;
  }
  return true;
}

std::string describe(const std::optional<bytes>& content) {
  if (!content) return "absent";
  return std::to_string(content->size()) + " bytes";
}

std::optional<bytes> find(const directory_state& state, const std::string& name) {
  const auto it = state.find(name);
  if (it == state.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool is_notice(const std::string& line) {
  static const std::vector<std::string> notices{
      "There were no active players to move.",    "No challenges have been made yet.",
      "There were no active challenges to move.", "No winnings have been made yet.",
      "There were no active winnings to move.",   "No bets have been made yet.",
      "There were no active bets to move.",       "There are no messages to check.",
      "There were no active messages to move.",
  };
  return std::find(notices.begin(), notices.end(), line) != notices.end();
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

clean_run run_clean(const directory_state& files) {
  memory_file_system fs(files);
  std::ostringstream out;
  const int status = maint::run_maintenance(fs, out);
  EXPECT_EQ(status, 0) << out.str();
  return {files, fs.visible(), out.str(), fs.operations()};
}

testing::AssertionResult old_or_new(const directory_state& state, const clean_run& clean,
                                    const game& g) {
  for (const std::string& name : data_files) {
    const std::optional<bytes> now = find(state, name), old = find(clean.before, name),
                               fresh = find(clean.after, name);
    if (now == old || now == fresh) continue;
    if (name == "VKCHAL.DAT" && now && old && partly_withdrawn(*now, *old, g)) continue;
    return testing::AssertionFailure() << name << " is " << describe(now) << ", neither its old "
                                       << describe(old) << " nor its new " << describe(fresh);
  }
  if (find(state, "PLAYER.DAT") == find(clean.after, "PLAYER.DAT")) {
    const bytes challenges = find(state, "VKCHAL.DAT").value_or("");
    for (std::size_t at = 0; at + chal_rec <= challenges.size(); at += chal_rec) {
      const challenge tc = challenge_at(challenges, at);
      if (names_dropped(tc, g) && tc.get(challenge_fields::age) >= 0)
        return testing::AssertionFailure()
               << "PLAYER.DAT has lost the dropped players, but challenge " << at / chal_rec
               << " of VKCHAL.DAT still names one of them";
    }
  }
  const std::optional<bytes> today = find(clean.before, "VKLOG.DAT");
  if (today && find(state, "VKLOG.DAT") != today && find(state, "VKYLOG.DAT") != today)
    return testing::AssertionFailure() << "today's log is lost";
  return testing::AssertionSuccess();
}

testing::AssertionResult only_notices(const std::string& output) {
  for (const std::string& line : lines_of(output))
    if (!is_notice(line)) return testing::AssertionFailure() << "printed \"" << line << "\"";
  return testing::AssertionSuccess();
}

testing::AssertionResult failed_with_one_line(int status, const std::string& output) {
  const std::vector<std::string> lines = lines_of(output);
  if (status != 1) return testing::AssertionFailure() << "status " << status << ", not 1";
  if (lines.empty() || output.back() != '\n')
    return testing::AssertionFailure() << "no whole failure line in \"" << output << "\"";
  if (is_notice(lines.back()) || lines.back().empty())
    return testing::AssertionFailure() << "the last line is no failure: \"" << output << "\"";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (!is_notice(lines[i]))
      return testing::AssertionFailure() << "more than one failure line: \"" << output << "\"";
  return testing::AssertionSuccess();
}

testing::AssertionResult rerun_completes(const directory_state& state) {
  memory_file_system fs(state);
  std::ostringstream out;
  const int status = maint::run_maintenance(fs, out);
  if (status != 0)
    return testing::AssertionFailure()
           << "the rerun ended with status " << status << ": " << out.str();
  if (testing::AssertionResult r = only_notices(out.str()); !r) return r << " in the rerun";
  const directory_state after = fs.visible();
  // A scratch file that an earlier run left and this one had no use for may stay as it was.
  for (const char* scratch : {"NEW.DAT", "TEMP.DAT"})
    if (after.count(scratch) && find(state, scratch) != after.at(scratch))
      return testing::AssertionFailure() << "the rerun left " << scratch;
  return testing::AssertionSuccess();
}

}  // namespace vk::fault
