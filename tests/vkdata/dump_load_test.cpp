#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "run_vkdata.hpp"
#include "support/case_name.hpp"

namespace vk::test {
namespace {

using nlohmann::ordered_json;

const data::record_type& type_named(const char* name) {
  return *data::find_record_type(name);
}

class DumpLoad : public testing::TestWithParam<const char*> {};

TEST_P(DumpLoad, GivesBackEveryByteOfEveryRecordAndOfAPartialOne) {
  const data::record_type& type = type_named(GetParam());
  const std::string file_name(type.file_name);
  const std::string whole = arbitrary_records(type, 4);
  for (const std::string& content : {std::string(), whole, whole + whole.substr(0, 7)}) {
    scratch_directory game, copy;
    game.write(file_name, content);
    const tool_result dump = run_vkdata(game, {"dump", file_name});
    const bool partial = content.size() % type.size != 0;
    EXPECT_EQ(dump.status, partial ? 1 : 0) << dump.err;
    EXPECT_EQ(lines_of(dump.out).size(), (content.size() + type.size - 1) / type.size);
    if (partial) {
      EXPECT_NE(dump.err.find("partial record 5"), std::string::npos) << dump.err;
    }

    std::vector<std::string> load_words{"load", file_name};
    if (content.empty()) load_words.push_back("--empty");  // refused without it
    const tool_result load = run_vkdata(copy, load_words, dump.out);
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(copy.read(file_name), content) << content.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRecordType, DumpLoad,
                         testing::Values("player", "challenge", "winner", "bets", "message"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.param);
                         });

TEST(Dump, ShowsEveryFieldUnderItsNameAndTheWholeImage) {
  const data::record_type& type = type_named("player");
  std::string image = arbitrary_records(type, 1);
  put_text(image, *data::find_field(type, "pc_name"), "Bj\x94rn");
  put_text(image, *data::find_field(type, "tome"), "Sleep", 1);
  image.replace(139, 2, "\x07\x00", 2);          // level 7
  image.replace(223, 4, "\xc4\xd3\xe2\xf1", 4);  // experience 0xF1E2D3C4
  image.replace(828, 2, "\xfd\xff", 2);          // last_on -3
  image.replace(123, 4, "\x01\x00\x00\x80", 4);  // number -2147483647
  scratch_directory game;
  game.write("PLAYER.DAT", image + image);

  const tool_result dump = run_vkdata(game, {"dump", "PLAYER.DAT"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::vector<std::string> lines = lines_of(dump.out);
  ASSERT_EQ(lines.size(), 2u);
  const ordered_json second = ordered_json::parse(lines[1]);
  EXPECT_EQ(second["record"], 2);
  EXPECT_EQ(second["pc_name"], "Björn");
  EXPECT_EQ(second["level"], 7);
  EXPECT_EQ(second["experience"], 0xF1E2D3C4u);
  EXPECT_EQ(second["last_on"], -3);
  EXPECT_EQ(second["number"], -2147483647);
  EXPECT_EQ(second["tome"].size(), 11u);
  EXPECT_EQ(second["tome"][1], "Sleep");
  EXPECT_EQ(second["bbs_name"], "Björn ╔═╗");      // up to the terminator
  EXPECT_EQ(second["weapon"], "\x41\x1b[1m\x7f");  // control bytes as they are
  EXPECT_EQ(data::base64_decode(second["image"].get<std::string>()), image);

  std::vector<std::string> keys;
  for (const auto& [key, value] : second.items()) keys.push_back(key);
  std::vector<std::string> expected{"record"};
  for (const field& f : type.fields) expected.emplace_back(f.name);
  expected.emplace_back("image");
  EXPECT_EQ(keys, expected);
}

TEST(Dump, TellsTheTypeByTheFileNameOrByTypeAndLabelsTheFilesOfSeveral) {
  scratch_directory game;
  game.write("vkchal.dat", arbitrary_records(type_named("challenge"), 1));
  game.write("players.bak", arbitrary_records(type_named("player"), 2));

  const tool_result unknown = run_vkdata(game, {"dump", "players.bak"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--type"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");

  const tool_result two =
      run_vkdata(game, {"dump", "vkchal.dat", "players.bak", "--type", "challenge"});
  EXPECT_EQ(two.status, 1) << "1668 bytes are 17 challenges and a partial one";

  const tool_result labelled = run_vkdata(game, {"dump", "vkchal.dat", "./vkchal.dat"});
  ASSERT_EQ(labelled.status, 0) << labelled.err;
  const std::vector<std::string> lines = lines_of(labelled.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ordered_json::parse(lines[0])["file"], "vkchal.dat");
  EXPECT_EQ(ordered_json::parse(lines[1])["file"], "./vkchal.dat");
  EXPECT_TRUE(ordered_json::parse(lines[1]).contains("er"));
}

TEST(Dump, TableAlignsTheFieldsThatMatter) {
  const data::record_type& type = type_named("player");
  std::string alice(type.size, '\0'), bertram(type.size, '\0');
  put_text(alice, *data::find_field(type, "pc_name"), "Alice");
  alice.replace(127, 2, "\x01\x00", 2);  // Warrior
  alice.replace(139, 2, "\x07\x00", 2);
  alice.replace(123, 4, "\x01\x00\x00\x00", 4);
  put_text(bertram, *data::find_field(type, "pc_name"), "Bj\x94rn\x1b");
  bertram.replace(127, 2, "\x09\x00", 2);  // a class with no name
  bertram.replace(828, 2, "\xf2\xff", 2);  // last_on -14
  scratch_directory game;
  game.write("PLAYER.DAT", alice + bertram + "abc");

  const tool_result table = run_vkdata(game, {"dump", "--table", "PLAYER.DAT"});
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(table.out,
            "#  number  pc_name  class    level  experience  rooms_won  vials  make_vial  last_on\n"
            "1       1  Alice    Warrior      7           0          0      0          0        0\n"
            "2       0  Björn^[  9            0           0          0      0          0      -14\n"
            "(and 3 bytes of a partial record 3, which the programs ignore)\n");
}

// VKGAME.DAT as the maintenance run reads it, beside the digits where they read otherwise and
// the bytes after the values.
TEST(Dump, ShowsTheSettingsAsTheMaintenanceRunReadsThem) {
  const struct {
    std::string settings;
    int status;
    std::string out, err;
  } cases[] = {
      {"3\r\n30\r\n14\r\n", 0,
       R"({"sessions_per_day":3,"time_per_session":30,"max_days":14,"following":"\r\n"})", ""},
      {"+03 -0\t99999 fourteen\r\n\x1a\x01", 0,
       R"({"sessions_per_day":3,"time_per_session":0,"max_days":-31073,)"
       R"("max_days_as_written":"99999","following":" fourteen\r\n\u001a\u0001"})",
       ""},
      {"1\r2 3 4", 0, R"({"sessions_per_day":12,"time_per_session":3,"max_days":4,"following":""})",
       ""},
      {"3 30", 1, "",
       "vkdata: VKGAME.DAT: the maintenance run rejects it: Error: Could not read max days from "
       "vkgame.dat file!\n"},
  };
  for (const auto& c : cases) {
    scratch_directory game;
    game.write("VKGAME.DAT", c.settings);
    const tool_result dump = run_vkdata(game, {"dump", "VKGAME.DAT"});
    EXPECT_EQ(dump.status, c.status) << c.settings;
    EXPECT_EQ(dump.out, c.out.empty() ? "" : c.out + "\n") << c.settings;
    EXPECT_EQ(dump.err, c.err) << c.settings;
  }
}

// A mix of files, as a shell's *.DAT gives them: what holds no records is passed over with a
// note, a missing file is told, and every other file is still shown.
TEST(Dump, TableOverAMixOfFilesShowsEveryRecordFile) {
  scratch_directory game;
  std::string pc(record, '\0');
  put_text(pc, *data::find_field(type_named("player"), "pc_name"), "Alice");
  pc[123] = 1;
  pc[127] = 3;
  game.write("PLAYER.DAT", pc);
  game.write("VKGAME.DAT", "3\r\n30\r\n14\r\n");
  game.write("VKLOG.DAT", "Alice slew a troll.\r\n");
  std::string bet(type_named("bets").size, '\0');
  put_text(bet, *data::find_field(type_named("bets"), "er"), "Alice");
  game.write("vkbet.dat", bet);

  const tool_result table = run_vkdata(game, {"dump", "--table", "PLAYER.DAT", "VKGAME.DAT",
                                              "VKLOG.DAT", "VKCHAL.DAT", "VKBET.DAT"});
  EXPECT_EQ(table.status, 2);
  EXPECT_EQ(table.out,
            "PLAYER.DAT:\n"
            "#  number  pc_name  class   level  experience  rooms_won  vials  make_vial  last_on\n"
            "1       1  Alice    Wizard      0           0          0      0          0        0\n"
            "\n"
            "VKBET.DAT:\n"
            "#  er     ee  better  bet  on_who  how_many  age\n"
            "1  Alice                0       0         0    0\n");
  EXPECT_EQ(lines_of(table.err),
            (std::vector<std::string>{
                "vkdata: VKGAME.DAT: the settings, no records: passed over (vkdata dump "
                "VKGAME.DAT shows them)",
                "vkdata: VKLOG.DAT: a log of text lines, no records: passed over",
                "vkdata: cannot open VKCHAL.DAT: No such file or directory"}));

  const tool_result lines = run_vkdata(game, {"dump", "VKGAME.DAT", "VKLOG.DAT", "PLAYER.DAT"});
  EXPECT_EQ(lines.status, 0) << lines.err;
  const std::vector<std::string> objects = lines_of(lines.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(ordered_json::parse(objects[0])["max_days"], 14);
  EXPECT_EQ(ordered_json::parse(objects[1])["pc_name"], "Alice");
  EXPECT_EQ(lines.err, "vkdata: VKLOG.DAT: a log of text lines, no records: passed over\n");
}

TEST(Load, AppliesTheFieldsOverTheImageOrOverZeros) {
  const data::record_type& type = type_named("player");
  const std::string image = arbitrary_records(type, 1);
  scratch_directory game;
  const std::string input = R"({"pc_name": "Alice", "level": 7})"
                            "\n\n"  // a blank line is no record
                            R"({"image": ")" +
                            data::base64_encode(image) +
                            R"(", "level": -2, "pc_name": "Al", "record": 9})"
                            "\n";
  const tool_result load = run_vkdata(game, {"load", "PLAYER.DAT"}, input);
  ASSERT_EQ(load.status, 0) << load.err;

  std::string zeros(type.size, '\0');
  zeros.replace(42, 5, "Alice");
  zeros[139] = 7;
  std::string changed = image;
  changed.replace(42, 3, std::string("Al\0", 3));  // the bytes behind stay
  changed.replace(139, 2, "\xfe\xff", 2);
  EXPECT_EQ(game.read("PLAYER.DAT"), zeros + changed);
}

TEST(Load, TakesATextThatFillsItsFieldBackUnchanged) {
  const data::record_type& type = type_named("challenge");
  std::string image(type.size, '\0');
  put_text(image, *data::find_field(type, "er"), std::string(42, 'x'));
  scratch_directory game;
  const std::string line = R"({"image": ")" + data::base64_encode(image) + R"(", "er": ")" +
                           std::string(42, 'x') + "\"}\n";
  EXPECT_EQ(run_vkdata(game, {"load", "VKCHAL.DAT"}, line).status, 0);
  EXPECT_EQ(game.read("VKCHAL.DAT"), image);

  const std::string longer = R"({"image": ")" + data::base64_encode(image) + R"(", "er": ")" +
                             std::string(41, 'x') + "y\"}\n";
  const tool_result refused = run_vkdata(game, {"load", "VKCHAL.DAT"}, longer);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("record 1: er: too long: 42 characters, the field holds at most 41"),
            std::string::npos)
      << refused.err;
}

struct refused_case {
  const char* name;
  std::string line;     // the second record; the first is good
  std::string message;  // what the error says after "vkdata: PLAYER.DAT: "
};

void PrintTo(const refused_case& c, std::ostream* os) {
  *os << c.name;
}

class LoadRefuses : public testing::TestWithParam<refused_case> {};

TEST_P(LoadRefuses, NamesTheRecordAndTheFieldAndWritesNothing) {
  const refused_case& c = GetParam();
  scratch_directory game;
  const std::string before = arbitrary_records(type_named("player"), 2);
  game.write("PLAYER.DAT", before);
  const tool_result load =
      run_vkdata(game, {"load", "PLAYER.DAT"}, "{\"level\": 3}\n" + c.line + "\n");
  EXPECT_EQ(load.status, 2);
  EXPECT_EQ(load.err,
            "vkdata: PLAYER.DAT: " + c.message + "\nvkdata: PLAYER.DAT: nothing written\n");
  EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"PLAYER.DAT", before}}));
}

const std::string image_of_3_bytes = R"({"image": "AAAA"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRefuses,
    testing::Values(
        refused_case{"int16_too_high", R"({"level": 32768})",
                     "record 2: level: 32768 is out of range: the field holds -32768 to 32767"},
        refused_case{"int16_too_low", R"({"last_on": -32769})",
                     "record 2: last_on: -32769 is out of range: the field holds -32768 to 32767"},
        refused_case{"int32_too_high", R"({"number": 2147483648})",
                     "record 2: number: 2147483648 is out of range: the field holds -2147483648 "
                     "to 2147483647"},
        refused_case{"uint32_negative", R"({"experience": -1})",
                     "record 2: experience: -1 is out of range: the field holds 0 to 4294967295"},
        refused_case{"beyond_64_bits", R"({"rooms_won": 18446744073709551615})",
                     "record 2: rooms_won: 18446744073709551615 is out of range: the field holds 0 "
                     "to 4294967295"},
        refused_case{"fraction", R"({"level": 1.5})",
                     "record 2: level: must be a whole number (-32768 to 32767), not 1.5"},
        refused_case{"number_in_quotes", R"({"level": "7"})",
                     "record 2: level: must be a whole number (-32768 to 32767), not \"7\""},
        refused_case{"text_too_long", "{\"pc_name\": \"" + std::string(81, 'a') + "\"}",
                     "record 2: pc_name: too long: 81 characters, the field holds at most 80"},
        refused_case{"text_not_in_code_page_437", R"({"pc_name": "Olaf ☃"})",
                     "record 2: pc_name: cannot be written in code page 437: code page 437 has "
                     "no \"☃\" (U+2603)"},
        refused_case{"text_with_nul", R"({"weapon": "a\u0000b"})",
                     "record 2: weapon: a text cannot hold a NUL character: it would end the text "
                     "there"},
        refused_case{"number_for_text", R"({"pc_name": 5})",
                     "record 2: pc_name: must be a text in quotes, not 5"},
        refused_case{"unknown_field", R"({"lvl": 5})",
                     "record 2: lvl: is no field of a player record; " + player_fields_listed},
        refused_case{"list_too_short", R"({"scrolls": ["a"]})",
                     "record 2: scrolls: must be a list of 5 texts"},
        refused_case{"list_element", R"({"scrolls": ["", "", "☃", "", ""]})",
                     "record 2: scrolls[2]: cannot be written in code page 437: code page 437 has "
                     "no \"☃\" (U+2603)"},
        refused_case{"image_too_short", image_of_3_bytes,
                     "record 2: image: holds 3 bytes; a player record has 834"},
        refused_case{"image_not_base64", R"({"image": "A*=="})",
                     "record 2: image: is not base64 text"},
        refused_case{"bad_record_label", R"({"record": 0})",
                     "record 2: record: must be a record number from 1 on"},
        refused_case{"not_an_object", "[1, 2]", "record 2: is not a JSON object"},
        refused_case{"not_json", R"({"level": })",
                     "record 2: not valid JSON: parse error at column 11: syntax error while "
                     "parsing value - unexpected '}'; expected '[', '{', or a literal"},
        refused_case{"number_beyond_every_field", R"({"age": 1e400})",
                     "record 2: 1e400 is far beyond what any field holds"},
        refused_case{"partial_not_last",
                     R"({"partial": true, "image": "AAAA"})"
                     "\n{}",
                     "record 3: follows a partial record, which can only be the last"},
        refused_case{"partial_with_fields", R"({"partial": true, "image": "AAAA", "level": 1})",
                     "record 2: level: a partial record holds only its image: it has no fields"}),
    case_name{});

TEST(Load, ReportsEveryProblemAndLeavesAWriteProtectedFileAsItWas) {
  scratch_directory game;
  const std::string before = arbitrary_records(type_named("message"), 1);
  game.write("VKMSG.DAT", before);

  const tool_result two =
      run_vkdata(game, {"load", "VKMSG.DAT"}, "{\"age\": 1e3}\n{\"msg\": []}\n");
  EXPECT_EQ(
      lines_of(two.err),
      (std::vector<std::string>{
          "vkdata: VKMSG.DAT: record 1: age: must be a whole number (-32768 to 32767), not 1000.0",
          "vkdata: VKMSG.DAT: record 2: msg: must be a text in quotes, not []",
          "vkdata: VKMSG.DAT: nothing written"}));

  game.write_protect("VKMSG.DAT");
  const tool_result protected_file = run_vkdata(game, {"load", "VKMSG.DAT"}, "{\"age\": 1}\n");
  EXPECT_EQ(protected_file.status, 2);
  EXPECT_EQ(protected_file.err, "vkdata: VKMSG.DAT is write-protected; it is unchanged\n");
  EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"VKMSG.DAT", before}}));
}

// What cannot be a whole set of records never empties the file: it stays as it was, status 2.
TEST(Load, RefusesAnInputItCannotReadANulByteAndAnEmptyInput) {
  scratch_directory elsewhere;
  const struct {
    const char* name;
    standard_input input;
    std::string message;  // after "vkdata: "
  } cases[] = {
      {"closed", standard_input::closed(),
       "cannot read the records from standard input: Bad file descriptor; nothing written"},
#ifndef _WIN32  // a directory is no standard input on Windows
      {"a_directory", standard_input::file(elsewhere.path()),
       "cannot read the records from standard input: Is a directory; nothing written"},
#endif
      {"empty", standard_input::text(""),
       "VKWIN.DAT: standard input holds no records; nothing written (--empty makes the file "
       "empty)"},
      {"blank_lines", standard_input::text("\n  \r\n\t\n"),
       "VKWIN.DAT: standard input holds no records; nothing written (--empty makes the file "
       "empty)"},
      {"nul_in_a_line",
       standard_input::text(std::string("{\"age\": 1}\n{\"age\": 2}\0{\"age\": 3}\n", 33)),
       "VKWIN.DAT: line 2 of standard input holds a NUL byte, which no record holds; nothing "
       "written"},
      {"nul_in_the_last_line", standard_input::text(std::string("{\"age\": 1}\n\0", 12)),
       "VKWIN.DAT: line 2 of standard input holds a NUL byte, which no record holds; nothing "
       "written"},
  };
  for (const auto& c : cases) {
    scratch_directory game;
    const std::string before = arbitrary_records(type_named("winner"), 3);
    game.write("VKWIN.DAT", before);
    const tool_result load = run_vkdata_with_stdin(game, {"load", "VKWIN.DAT"}, c.input);
    EXPECT_EQ(load.status, 2) << c.name;
    EXPECT_EQ(load.err, "vkdata: " + c.message + "\n") << c.name;
    EXPECT_EQ(game.snapshot(), (std::vector<std::pair<std::string, bytes>>{{"VKWIN.DAT", before}}))
        << c.name;
  }

  scratch_directory game;
  game.write("VKWIN.DAT", arbitrary_records(type_named("winner"), 3));
  const tool_result emptied = run_vkdata(game, {"load", "--empty", "VKWIN.DAT"}, "\n");
  EXPECT_EQ(emptied.status, 0) << emptied.err;
  EXPECT_EQ(game.read("VKWIN.DAT"), "");
}

TEST(Usage, HelpForEachSubcommandAndStatusTwoForAMistake) {
  scratch_directory game;
  const tool_result help = run_vkdata(game, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* sub : {"dump", "load", "set", "check", "sample", "publish"}) {
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
    const tool_result sub_help = run_vkdata(game, {sub, "--help"});
    EXPECT_EQ(sub_help.status, 0) << sub;
    EXPECT_NE(sub_help.out.find("Exit status"), std::string::npos) << sub;
  }
  EXPECT_EQ(run_vkdata(game, {}).status, 2);
  EXPECT_EQ(run_vkdata(game, {"frobnicate"}).status, 2);
  for (const char* mistyped : {"dupm", "help-me"}) {
    const tool_result unknown = run_vkdata(game, {mistyped, "PLAYER.DAT"});
    EXPECT_EQ(unknown.status, 2) << mistyped;
    EXPECT_EQ(unknown.err, "vkdata: no subcommand " + std::string(mistyped) +
                               ": the subcommands are dump, load, set, check, preview, sample, "
                               "backup, restore, backups, verify, night, publish\n")
        << unknown.err;
  }
  const tool_result help_word = run_vkdata(game, {"help"});
  EXPECT_EQ(help_word.status, 0);
  EXPECT_EQ(help_word.out, help.out);
  const tool_result version = run_vkdata(game, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vkdata " VK_VERSION "\n");
  EXPECT_EQ(run_vkdata(game, {"dump"}).status, 2);
  EXPECT_EQ(run_vkdata(game, {"dump", "--type", "wizard", "PLAYER.DAT"}).status, 2);
  const tool_result missing = run_vkdata(game, {"dump", "PLAYER.DAT"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vkdata: cannot open PLAYER.DAT: No such file or directory\n");
}

}  // namespace
}  // namespace vk::test
