#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "run_vkdata.hpp"

namespace vk::test {
namespace {

const data::record_type& type_named(const char* name) {
  return *data::find_record_type(name);
}
const field& field_of(const char* type, const char* name) {
  return *data::find_field(type_named(type), name);
}

void put_int16(std::string& image, const field& f, std::int16_t value) {
  image[f.offset] = static_cast<char>(value & 0xFF);
  image[f.offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A game without a fault, as a maintenance run leaves it: numbered players, a challenge
// between them in other letter case, and one record of every event file at the age limit.
struct game {
  std::map<std::string, std::string> files;
  std::vector<std::string> players, challenges, winnings, bets, messages;

  game() {
    files["VKGAME.DAT"] = "3\r\n30\r\n14\r\n";
    for (const char* name : {"Alice", "Bertram"}) {
      std::string pc(record, '\0');
      put_text(pc, field_of("player", "pc_name"), name);
      pc[123] = char(players.size() + 1);
      pc[127] = char(players.size() + 1);  // a Warrior and a Cleric
      players.push_back(pc);
    }
    challenges.push_back(event("challenge", "er", "Alice", "ee", "bERTRAM", 14));
    winnings.push_back(event("winner", "er", "Alice", "better", "Bertram", 14));
    bets.push_back(event("bets", "er", "Alice", "ee", "Nobody", 14));  // bets name anyone
    messages.push_back(event("message", "name", "Alice", "from", "Bertram", 0));
  }

  static std::string event(const char* type, const char* first, const char* first_name,
                           const char* second, const char* second_name, std::int16_t age) {
    std::string r(type_named(type).size, '\0');
    put_text(r, field_of(type, first), first_name);
    put_text(r, field_of(type, second), second_name);
    put_int16(r, field_of(type, "age"), age);
    return r;
  }

  void write_to(const scratch_directory& dir) const {
    std::map<std::string, std::string> all = files;
    auto join = [](const std::vector<std::string>& records) {
      std::string file;
      for (const std::string& r : records) file += r;
      return file;
    };
    all.try_emplace("PLAYER.DAT", join(players));
    all.try_emplace("VKCHAL.DAT", join(challenges));
    all.try_emplace("VKWIN.DAT", join(winnings));
    all.try_emplace("VKBET.DAT", join(bets));
    all.try_emplace("VKMSG.DAT", join(messages));
    for (const auto& [name, content] : all)
      if (content != "-") dir.write(name, content);
    for (const std::string& name : write_protected) dir.write_protect(name);
  }

  std::vector<std::string> write_protected;
};

struct check_case {
  const char* name;
  std::function<void(game&)> fault;
  std::vector<std::string> problems;
};

// How each finding ends: what a sysop does.
constexpr const char* no_player_left =
    "fails with status 1 (\"Error: Could not open PLAYER.DAT file.\") until a new player joins the "
    "game";
const std::string every_later_night_fails = std::string("every later night ") + no_player_left;
#ifdef _WIN32
constexpr const char* writable_again = "clear its read-only attribute (attrib -r VKYLOG.DAT)";
#else
constexpr const char* writable_again = "make it writable (chmod u+w VKYLOG.DAT)";
#endif

TEST(Check, FindsEachKindOfProblemWithItsFileRecordAndField) {
  const std::vector<check_case> cases{
      {"partial_record",
       [](game& g) { g.players.push_back(std::string(10, 'x')); },
       {"PLAYER.DAT: record 3: a partial record of 10 bytes (a record is 834): the programs "
        "ignore it and the next rewrite drops it"}},
      {"text_without_terminator",
       [](game& g) {
         put_text(g.messages[0], field_of("message", "msg"), std::string(82, '!'));
         put_text(g.players[1], field_of("player", "slots"), std::string(25, 's'), 6);
       },
       {"PLAYER.DAT: record 2: slots[6]: no terminator: the text runs to the end of its 25 bytes",
        "VKMSG.DAT: record 1: msg: no terminator: the text runs to the end of its 82 bytes"}},
      {"number_out_of_place",
       [](game& g) { g.players[1][123] = 7; },
       {"PLAYER.DAT: record 2: number: 7, but the record is number 2"}},
      {"name_too_long",
       [](game& g) {
         put_text(g.players[0], field_of("player", "pc_name"), "Alice" + std::string(37, 'e'));
       },
       {
           "PLAYER.DAT: record 1: pc_name: 42 characters, more than 41: it can never match a "
           "challenge "
           "and is cut in the bulletin",
           // the challenge's 41-character name field cannot hold it
           "VKCHAL.DAT: record 1: er: \"Alice\" names no player of PLAYER.DAT",
       }},
      {"control_bytes_in_names",
       [](game& g) {
         put_text(g.players[0], field_of("player", "bbs_name"), "sysop\x07");
         put_text(g.messages[0], field_of("message", "from"), "Bert\x1b[5mram");
       },
       {"PLAYER.DAT: record 1: bbs_name: control byte 0x07 in the name \"sysop^G\"",
        "VKMSG.DAT: record 1: from: control byte 0x1B in the name \"Bert^[[5mram\""}},
      {"names_holding_display_codes",
       [](game& g) {
         for (const char* name : {"@HANGUP@", "bob@home", "Tom|PA", "100% sure", "\x01@x\x02@"}) {
           std::string pc = g.players[0];
           put_text(pc, field_of("player", "pc_name"), name);
           pc[123] = char(g.players.size() + 1);
           g.players.push_back(pc);
         }
       },
       {"PLAYER.DAT: record 3: pc_name: note: the name \"@HANGUP@\" holds \"@HANGUP@\", a display "
        "code of BBS packages with @-codes (the bulletins show it inert); rename it with: vkdata "
        "set PLAYER.DAT 3 pc_name='NEW NAME' (and the er or ee of its challenges)",
        "PLAYER.DAT: record 5: pc_name: note: the name \"Tom|PA\" holds \"|PA\", a display code of "
        "BBS packages with pipe or MCI codes (VKBULL.ANS and VKBULL.MSG show it as it is; "
        "VKBULL.ASC and VKBULL.UTF8ANS of vkdata publish inert); rename it with: vkdata set "
        "PLAYER.DAT 5 pc_name='NEW NAME' (and the er or ee of its challenges)",
        "PLAYER.DAT: record 7: pc_name: control byte 0x01 in the name \"^A@x^B@\"",
        "PLAYER.DAT: record 7: pc_name: note: the name \"^A@x^B@\" holds \"@x?@\", a display code "
        "of BBS packages with @-codes (the bulletins show it inert); rename it with: vkdata set "
        "PLAYER.DAT 7 pc_name='NEW NAME' (and the er or ee of its challenges)"}},
      {"challenge_names_no_player",
       [](game& g) {
         g.challenges.push_back(game::event("challenge", "er", "Bertram", "ee", "Zed", 1));
       },
       {"VKCHAL.DAT: record 2: ee: \"Zed\" names no player of PLAYER.DAT"}},
      {"ages_above_max_days",
       [](game& g) {
         put_int16(g.challenges[0], field_of("challenge", "age"), 15);
         put_int16(g.winnings[0], field_of("winner", "age"), 300);
         put_int16(g.bets[0], field_of("bets", "age"), 15);
         g.messages.push_back(game::event("message", "name", "Alice", "from", "Bertram", 15));
       },
       {"VKCHAL.DAT: record 1: age: 15, above max_days 14: the next maintenance run drops it",
        "VKWIN.DAT: record 1: age: 300, above max_days 14: the next maintenance run drops it",
        "VKBET.DAT: record 1: age: 15, above max_days 14: the next maintenance run drops it",
        "VKMSG.DAT: record 2: age: 15, above max_days 14: the next maintenance run drops it"}},
      {"settings_missing",
       [](game& g) { g.files["VKGAME.DAT"] = "-"; },
       {"VKGAME.DAT: the maintenance run rejects it: ERROR:  Cannot open vkgame.dat file!"}},
      {"settings_without_max_days",
       [](game& g) { g.files["VKGAME.DAT"] = "3 30\r\n"; },
       {"VKGAME.DAT: the maintenance run rejects it: Error: Could not read max days from "
        "vkgame.dat "
        "file!"}},
      {"settings_with_a_comma",
       [](game& g) { g.files["VKGAME.DAT"] = "3,30,14"; },
       {"VKGAME.DAT: the maintenance run rejects it: Error: Could not read time per logon from "
        "vkgame.dat file!"}},
      {"scratch_files_left",
       [](game& g) {
         g.files["NEW.DAT"] = "";
         g.files["TEMP.DAT"] = "";
       },
       {"NEW.DAT: left behind by a maintenance run that stopped: it may hold the players that run "
        "kept; PLAYER.DAT is there as it was, so delete it",
        "TEMP.DAT: left behind by a maintenance run that stopped: it may hold the records of an "
        "event file; every event file is there as it was, so delete it"}},
      // The nights that went wrong for a new sysop, each told before the run.
      {"max_days_0",
       [](game& g) {
         g.files["VKGAME.DAT"] = "3\r\n30\r\n0\r\n";
         put_int16(g.players[1], field_of("player", "last_on"), -1);
       },
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): each message is two literals
       {"VKGAME.DAT: max_days: 0: the maintenance run drops every player who has not played since "
        "the last run, and every challenge, winning, bet and message of an age above it",
        "PLAYER.DAT: note: tonight's maintenance run drops 2 of 2 players (all, and deletes "
        "PLAYER.DAT): \"Alice\", \"Bertram\"",
        "PLAYER.DAT: note: no player is left after tonight's maintenance run: " +
            every_later_night_fails +
            "; if max_days is wrong, set it before the night (vkdata set VKGAME.DAT max_days=N)",
        "VKCHAL.DAT: record 1: age: 14, above max_days 0: the next maintenance run drops it",
        "VKWIN.DAT: record 1: age: 14, above max_days 0: the next maintenance run drops it",
        "VKBET.DAT: record 1: age: 14, above max_days 0: the next maintenance run drops it"}},
      {"max_days_below_0",
       [](game& g) {
         g.files["VKGAME.DAT"] = "3 30 -1";
         put_int16(g.players[0], field_of("player", "last_on"), 1);  // played today: stays
         g.challenges.clear();
         g.winnings.clear();
         g.bets.clear();
       },
       {"VKGAME.DAT: max_days: -1: the maintenance run drops every player who has not played "
        "since the last run, and every challenge, winning, bet and message of an age above it",
        "PLAYER.DAT: note: tonight's maintenance run drops 1 of 2 players: \"Bertram\"",
        "VKMSG.DAT: record 1: age: 0, above max_days -1: the next maintenance run drops it"}},
      {"max_days_beyond_16_bits",
       [](game& g) {
         g.files["VKGAME.DAT"] = "3\r\n+030\r\n99999\r\n";
         g.challenges.clear();
         g.winnings.clear();
         g.bets.clear();
         g.messages.clear();
       },
       {"VKGAME.DAT: max_days: 99999 reads as -31073: a value is kept in 16 bits, from -32768 to "
        "32767",
        "VKGAME.DAT: max_days: -31073: the maintenance run drops every player who has not played "
        "since the last run, and every challenge, winning, bet and message of an age above it",
        "PLAYER.DAT: note: tonight's maintenance run drops 2 of 2 players (all, and deletes "
        "PLAYER.DAT): \"Alice\", \"Bertram\"",
        "PLAYER.DAT: note: no player is left after tonight's maintenance run: " +
            every_later_night_fails +
            "; if max_days is wrong, set it before the night (vkdata set VKGAME.DAT max_days=N)"}},
      {"players_write_protected",
       [](game& g) { g.write_protected.push_back("PLAYER.DAT"); },
       {"PLAYER.DAT: write-protected: the maintenance run cannot rewrite it and fails there"}},
      {"event_file_write_protected",
       [](game& g) { g.write_protected.push_back("VKBET.DAT"); },
       {"VKBET.DAT: write-protected: the maintenance run cannot rewrite it and fails there"}},
      {"players_empty",
       [](game& g) {
         g.players.clear();
         g.challenges.clear();
       },
       {"PLAYER.DAT: empty: the maintenance run finds no player to keep and deletes it",
        "PLAYER.DAT: note: no player is left after tonight's maintenance run: " +
            every_later_night_fails +
            "; if max_days is wrong, set it before the night (vkdata set VKGAME.DAT max_days=N)"}},
      {"players_missing",
       [](game& g) { g.files["PLAYER.DAT"] = "-"; },
       {"PLAYER.DAT: missing: the maintenance run stops at its first read of it",
        "PLAYER.DAT: note: the game has no players: every night " + std::string(no_player_left) +
            "; if they were lost, put a backup back (vkdata restore BACKUP)"}},
      {"old_log_write_protected",
       [](game& g) {
         g.files["VKYLOG.DAT"] = "yesterday";
         g.write_protected.push_back("VKYLOG.DAT");
       },
       {"VKYLOG.DAT: write-protected: the maintenance run cannot delete it, so VKLOG.DAT is not "
        "turned into yesterday's log and nothing says so; " +
        std::string(writable_again)}},
      {"unknown_class",
       [](game& g) { put_int16(g.players[1], field_of("player", "class"), 7); },
       {"PLAYER.DAT: record 2: class: 7 is no class of the game (1 Warrior, 2 Cleric, 3 Wizard): "
        "the bulletin shows none"}},
      {"stale_players_scratch_without_players",
       [](game& g) {
         g.files["NEW.DAT"] = "x";
         g.files["PLAYER.DAT"] = "-";
       },
       {"NEW.DAT: left behind by a maintenance run that stopped: it may hold the players that run "
        "kept; PLAYER.DAT is missing, so rename it to PLAYER.DAT",
        "PLAYER.DAT: missing: the maintenance run stops at its first read of it"}},
      {"stale_event_scratch_with_an_event_file_missing",
       [](game& g) {
         g.files["TEMP.DAT"] = "";
         g.files["VKWIN.DAT"] = "-";
       },
       {"TEMP.DAT: left behind by a maintenance run that stopped: it may hold the records of an "
        "event file; see with vkdata dump --type which of the missing VKWIN.DAT it holds and "
        "rename it to that name, else delete it"}},
      {"stale_scratch_of_the_bulletin_and_of_an_edit",
       [](game& g) {
         g.files["VKBULL.TMP"] = "half a bulletin";
         g.files["VKMSG.DAT.vkdata-new"] = "";
         g.files["VKBET.DAT.vkdata-new"] = "";
         g.files["VKBET.DAT"] = "-";
       },
       {"VKBET.DAT.vkdata-new: left behind by a vkdata edit that stopped: VKBET.DAT is missing, so "
        "rename it to VKBET.DAT",
        "VKBULL.TMP: left behind by a bulletin run that stopped: the bulletins are as they were, "
        "so "
        "delete it",
        "VKMSG.DAT.vkdata-new: left behind by a vkdata edit that stopped: VKMSG.DAT is there as it "
        "was, so delete it"}},
  };
  for (const check_case& c : cases) {
    game g;
    c.fault(g);
    scratch_directory dir;
    g.write_to(dir);
    const tool_result check = run_vkdata(dir, {"check"});
    EXPECT_EQ(check.status, 1) << c.name;
    std::vector<std::string> expected = c.problems;
    const auto count =
        std::count_if(c.problems.begin(), c.problems.end(),
                      [](const std::string& p) { return p.find(": note: ") == std::string::npos; });
    expected.push_back(std::to_string(count) + (count == 1 ? " problem found" : " problems found"));
    EXPECT_EQ(lines_of(check.out), expected) << c.name;
  }
}

// The programs find their files in any letter case, as the game's home platform does: the
// check tells which file they take for which, and a problem only where they refuse the name.
TEST(Check, NotesFilesInOtherLetterCaseAndRefusesSeveral) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: names that differ in letter case alone";
#endif
  struct case_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> renames;  // of the good game's files
    std::vector<std::pair<std::string, std::string>> extra;    // written besides
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {"lower_game",
       {{"PLAYER.DAT", "player.dat"}, {"VKGAME.DAT", "vkgame.dat"}},
       {{"VkLog.Dat", "today"}},
       0,
       {"vkgame.dat: note: the programs use it as VKGAME.DAT, as the game does where letter case "
        "plays no part",
        "player.dat: note: the programs use it as PLAYER.DAT, as the game does where letter case "
        "plays no part",
        "VkLog.Dat: note: the programs use it as VKLOG.DAT, as the game does where letter case "
        "plays no part",
        "no problems found"}},
      {"exact_and_other_case",
       {},
       {{"player.dat", "-"}, {"new.dat", ""}},
       1,
       {"player.dat: note: the programs use PLAYER.DAT and leave this file of that name in other "
        "letter case alone",
        "new.dat: note: the programs use it as NEW.DAT, as the game does where letter case plays "
        "no part",
        "new.dat: left behind by a maintenance run that stopped: it may hold the players that run "
        "kept; PLAYER.DAT is there as it was, so delete it",
        "1 problem found"}},
      {"several_in_other_case",
       {{"PLAYER.DAT", "player.dat"}},
       {{"Player.dat", "x"}},
       1,
       {"PLAYER.DAT: several files of that name in other letter case (Player.dat, player.dat): "
        "the programs refuse them all",
        "1 problem found"}},
  };
  for (const case_case& c : cases) {
    game g;
    scratch_directory dir;
    g.write_to(dir);
    for (const auto& [from, to] : c.renames) std::filesystem::rename(dir.file(from), dir.file(to));
    for (const auto& [name, content] : c.extra) dir.write(name, content);
    const tool_result check = run_vkdata(dir, {"check"});
    EXPECT_EQ(check.status, c.status) << c.name << "\n" << check.out;
    EXPECT_EQ(lines_of(check.out), c.lines) << c.name;
  }
}

TEST(Check, PassesAGoodGameAndAnyDirectoryByName) {
  game g;
  scratch_directory dir;
  g.write_to(dir);
  dir.write("VKLOG.DAT", "today");
  const tool_result here = run_vkdata(dir, {"check"});
  EXPECT_EQ(here.status, 0) << here.out;
  EXPECT_EQ(here.out, "no problems found\n");

  scratch_directory elsewhere;
  const tool_result named = run_vkdata(elsewhere, {"check", dir.path()});
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(named.out, dir.path() + ": no problems found\n");

  const tool_result nowhere = run_vkdata(elsewhere, {"check", dir.file("nothing")});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.err, "vkdata: " + dir.file("nothing") + " is not a directory\n");
}

TEST(Check, SaysWhatTheMaintenanceRunSaysOfTheSettings) {
  for (const char* settings : {"", "x", "3 30", "3 30 \x1a 14"}) {
    game g;
    g.files["VKGAME.DAT"] = settings;
    scratch_directory dir;
    g.write_to(dir);
    const std::string says = run_vkmaint(dir).output;
    dir.write("VKGAME.DAT", settings);  // as it was before the run
    const std::vector<std::string> lines = lines_of(run_vkdata(dir, {"check"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0] + "\n", "VKGAME.DAT: the maintenance run rejects it: " + says) << settings;
  }
}

// The players check says tonight's run drops are those VKMAINT then drops, whatever max_days.
TEST(Check, NamesThePlayersTheNextRunDrops) {
  auto names_in = [](const scratch_directory& dir) {
    std::vector<std::string> names;
    if (!dir.exists("PLAYER.DAT")) return names;
    for (const std::string& line : lines_of(run_vkdata(dir, {"dump", "PLAYER.DAT"}).out))
      names.push_back(nlohmann::json::parse(line)["pc_name"].get<std::string>());
    return names;
  };
  for (const char* max_days : {"14", "5", "1", "0", "-3", "99999"}) {
    scratch_directory dir;
    ASSERT_EQ(run_vkdata(dir, {"sample", dir.path(), "--players", "15", "--seed", "5"}).status, 0);
    dir.write("VKGAME.DAT", "3\r\n30\r\n" + std::string(max_days) + "\r\n");
    const std::vector<std::string> before = names_in(dir);
    std::string said;
    for (const std::string& line : lines_of(run_vkdata(dir, {"check"}).out))
      if (line.starts_with("PLAYER.DAT: note: tonight's")) said = line;
    ASSERT_EQ(run_vkmaint(dir).status, 0) << max_days;
    const std::vector<std::string> after = names_in(dir);
    std::string dropped;
    std::size_t count = 0;
    for (const std::string& name : before) {
      if (std::find(after.begin(), after.end(), name) != after.end()) continue;
      dropped += (dropped.empty() ? "" : ", ") + ("\"" + name + "\"");
      ++count;
    }
    if (count == 0) {
      EXPECT_EQ(said, "") << max_days;
      continue;
    }
    EXPECT_EQ(said, "PLAYER.DAT: note: tonight's maintenance run drops " + std::to_string(count) +
                        " of " + std::to_string(before.size()) + " players" +
                        (after.empty() ? " (all, and deletes PLAYER.DAT): " : ": ") + dropped)
        << max_days;
  }
}

}  // namespace
}  // namespace vk::test
