// vkdata publish as a sysop runs it: the six files from one ranking, the bulletins byte for
// byte as VKBULL writes them, no caller's name opening a code of the package each file is
// meant for, and nothing written through a link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "bbs_codes.hpp"
#include "lib/cp437.hpp"
#include "records.hpp"
#include "run_vkdata.hpp"
#include "vkbull/bulletin_files.hpp"

namespace vk::test {
namespace {

namespace stdfs = std::filesystem;

const std::vector<std::string> published = {"VKBULL.ANS", "VKBULL.MSG",   "VKBULL.UTF8ANS",
                                            "VKBULL.ASC", "ranking.html", "ranking.json"};

// The game in `game` published into `out`, as a sysop would publish it.
tool_result publish(const scratch_directory& game, const scratch_directory& out) {
  return run_vkdata(game, {"publish", game.path(), "--to", out.path()});
}

// The text of each line of a table, its cells apart, without the line ends.
std::vector<std::string> rows_of(const std::string& bulletin, char separator) {
  std::vector<std::string> rows;
  for (std::string line : lines_of(bulletin)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 5 && line[2] == separator && line[5] >= '0' && line[5] <= '9')
      rows.push_back(line);
  }
  return rows;
}

// The names of a game of every kind of hostile name: the codes of every package, markup, a
// name of 41 bytes and the upper half of code page 437.
const std::vector<std::string> hostile_names = {
    "@HANGUP@",
    "@EXEC:SMURF@",
    "@EXEC_XTRN:DOOR@",
    "@TYPE:../../ctrl/main.ini@",
    "@INCLUDE:x@",
    "@MENU:main@",
    "@GOTOXY:1,1@",
    "@PAUSE@@CLS@",
    "@~Click~;x@",
    "@X1F@X4Eparty@USER@",
    "a@b@c@d",
    "bob@home",
    "|CL|PA|00|23|07",
    "CLAUDE",
    "PAUL",
    "|[X01|[Y01|DE",
    "%UN%BN%TL1",
    "100% sure | tested",
    "$D50=$C10",
    std::string("\x03") + "5heart |#1wwiv",
    "\x01L\x01P ctrl-a",
    "<script>alert(1)</script>",
    "\"quoted\" & 'single' </td>",
    "@" + std::string(39, 'N') + "@",
    "\x80\xae\xdb\xff\xba\xcd",
};

struct hostile_game {
  scratch_directory game, out;
  std::vector<player> players;
  hostile_game() {
    for (std::size_t k = 0; k < hostile_names.size(); ++k)
      players.push_back(bull::expect::player_of(hostile_names[k], std::int16_t(1 + k % 3),
                                                std::int16_t(100 - k), 950, 12, unsigned(k)));
    game.write("PLAYER.DAT", file_of(players));
  }
};

TEST(Publish, WritesTheSixFilesFromOneRankingTheBulletinsAsVkbullWritesThem) {
  const scratch_directory game, out, programs;
  ASSERT_EQ(run_vkdata(game, {"sample", game.path(), "--players", "40", "--seed", "5"}).status, 0);
  const auto before = game.snapshot();
  const tool_result r = publish(game, out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "published VKBULL.ANS, VKBULL.MSG, VKBULL.UTF8ANS, VKBULL.ASC, ranking.html, "
            "ranking.json in " +
                out.path() + "\n");
  EXPECT_EQ(game.snapshot(), before);  // the game is only read
  std::vector<std::string> names;
  for (const auto& [name, content] : out.snapshot()) names.push_back(name);
  std::vector<std::string> expected = published;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);  // no scratch file left

  programs.write("PLAYER.DAT", *game.read("PLAYER.DAT"));
  ASSERT_EQ(run_vkbull(programs).status, 0);
  const std::string ans = *programs.read("VKBULL.ANS"), msg = *programs.read("VKBULL.MSG");
  EXPECT_EQ(out.read("VKBULL.ANS"), ans);
  EXPECT_EQ(out.read("VKBULL.MSG"), msg);
  // Names without codes: the same screen in UTF-8, the same table with ":" between columns.
  EXPECT_EQ(out.read("VKBULL.UTF8ANS"), data::cp437_to_utf8(ans));
  std::string asc = msg;
  std::replace(asc.begin(), asc.end(), '|', ':');
  EXPECT_EQ(out.read("VKBULL.ASC"), asc);

  // The JSON rows are the bulletin's rows.
  const auto json = nlohmann::json::parse(*out.read("ranking.json"));
  EXPECT_EQ(json["format"], "vk-ranking");
  EXPECT_EQ(json["version"], 1);
  EXPECT_TRUE(std::regex_match(json["generated"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(json["players"], 40);
  const std::vector<std::string> msg_rows = rows_of(msg, '|');
  ASSERT_EQ(json["rows"].size(), msg_rows.size());
  for (std::size_t k = 0; k < msg_rows.size(); ++k) {
    const auto& row = json["rows"][k];
    const std::string name = data::utf8_to_cp437(row["name"].get<std::string>()).bytes;
    const std::string class_text = row["class"].is_null() ? "" : row["class"].get<std::string>();
    char line[160];
    std::snprintf(line, sizeof line, "  |%3d|%-42s|%-7s| %2d  |%6lu|%5lu|", row["rank"].get<int>(),
                  name.c_str(), class_text.c_str(), row["level"].get<int>(),
                  row["experience"].get<unsigned long>(), row["rooms_won"].get<unsigned long>());
    EXPECT_EQ(line, msg_rows[k]);
    EXPECT_EQ(class_text, class_name(row["class_code"].get<int>()));
  }
}

TEST(Publish, NoNameOpensACodeOfThePackageEachFileIsMeantFor) {
  const hostile_game g;
  ASSERT_EQ(publish(g.game, g.out).status, 0);
  const std::string ans = *g.out.read("VKBULL.ANS"), msg = *g.out.read("VKBULL.MSG"),
                    utf8 = *g.out.read("VKBULL.UTF8ANS"), asc = *g.out.read("VKBULL.ASC");

  // The models find the codes where nothing guards them: in the names themselves, and in a
  // table that puts "|" before a number.
  std::string all_names;
  for (const std::string& name : hostile_names) all_names += name + " ";
  for (const auto& model :
       {bbs::at_codes, bbs::pcboard_codes, bbs::mystic_codes, bbs::enigma_codes, bbs::wwiv_codes})
    EXPECT_FALSE(model(all_names).empty());
  EXPECT_EQ(bbs::listed(bbs::mystic_codes("|100|")), "|10");

  // The @-code packages show VKBULL.ANS and VKBULL.MSG: nothing there does more than colour.
  for (const std::string* file : {&ans, &msg}) {
    EXPECT_EQ(bbs::listed(bbs::at_codes(*file)), "");
    EXPECT_EQ(bbs::listed(bbs::commands_among(bbs::pcboard_codes(*file))), "");
  }
  // The files vkdata makes for the others open no code at all, in any package.
  for (const std::string* file : {&utf8, &asc})
    for (const auto& model :
         {bbs::at_codes, bbs::pcboard_codes, bbs::mystic_codes, bbs::enigma_codes, bbs::wwiv_codes})
      EXPECT_EQ(bbs::listed(model(*file)), "") << (file == &utf8 ? "VKBULL.UTF8ANS" : "VKBULL.ASC");

  // VKBULL.ASC shows each name as written, but for the byte that would open a code.
  const std::vector<std::string> asc_rows = rows_of(asc, ':');
  ASSERT_EQ(asc_rows.size(), hostile_names.size());
  const std::vector<std::pair<std::size_t, std::string>> shown = {
      {0, "?HANGUP@"},
      {9, "?X1F?X4Eparty?USER@"},
      {11, "bob@home"},
      {12, "?CL?PA?00?23?07"},
      {13, "CLAUDE"},
      {16, "?UN?BN?TL1"},
      {17, "100% sure | tested"},
      {18, "?D50=?C10"},
      {19, "?5heart ?#1wwiv"},
      {21, "<script>alert(1)</script>"},
      {23, "?" + std::string(39, 'N') + "@"},
      {24, "\x80\xae\xdb\xff\xba\xcd"}};
  for (const auto& [k, name] : shown)
    EXPECT_EQ(asc_rows[k].substr(7, 42), bull::expect::padded(name, 42)) << k;

  // The screen of VKBULL.UTF8ANS is VKBULL.ANS's: without the colour written again after the
  // bytes that open a code, it is VKBULL.ANS in UTF-8.
  std::string unguarded = utf8;
  unguarded = std::regex_replace(unguarded, std::regex("([@|%$])\x1b\\[1;32m"), "$1");
  std::string plain_ans = std::regex_replace(ans, std::regex("@\x1b\\[1;32m"), "@");
  EXPECT_EQ(unguarded, data::cp437_to_utf8(plain_ans));

  // The web page and the JSON hold every name as written, control bytes as "?".
  const std::string html = *g.out.read("ranking.html");
  const auto json = nlohmann::json::parse(*g.out.read("ranking.json"));
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("'single'"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>&quot;quoted&quot; &amp; &#39;single&#39; &lt;/td&gt;</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>\u00c7\u00ab\u2588\u00a0\u2551\u2550</td>"), std::string::npos);
  ASSERT_EQ(json["rows"].size(), hostile_names.size());
  for (std::size_t k = 0; k < hostile_names.size(); ++k) {
    std::string name = hostile_names[k];
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    EXPECT_EQ(json["rows"][k]["name"], data::cp437_to_utf8(name)) << k;
    EXPECT_NE(html.find("<td>" + std::to_string(k + 1) + "</td>"), std::string::npos);
  }
}

TEST(Publish, FailsWithoutPlayersOrWhereItCannotWriteAndWritesNothingThroughALink) {
  {
    const scratch_directory game, out;
    const tool_result r = publish(game, out);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vkdata: no PLAYER.DAT in " + game.path() + ": no players to publish\n");
    EXPECT_TRUE(out.snapshot().empty());
  }
  {
    const hostile_game g;
    const tool_result r =
        run_vkdata(g.game, {"publish", g.game.path(), "--to", g.out.file("missing")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open the directory " + g.out.file("missing")), std::string::npos)
        << r.err;
  }
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: symbolic links Wine cannot make";
#else
  // A link under a published name stays a link, and the file it points to is untouched.
  const hostile_game g;
  const scratch_directory elsewhere;
  elsewhere.write("secret", "the sysop's own file\n");
  stdfs::create_symlink(elsewhere.file("secret"), g.out.file("ranking.html"));
  const tool_result r = publish(g.game, g.out);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot replace " + g.out.path() + "/ranking.html"), std::string::npos)
      << r.err;
  EXPECT_EQ(elsewhere.read("secret"), "the sysop's own file\n");
  EXPECT_TRUE(stdfs::is_symlink(g.out.file("ranking.html")));
  EXPECT_FALSE(g.out.exists("PUBLISH.TMP"));
  // The files before it are in place; ranking.json, after it, was not written.
  EXPECT_TRUE(g.out.exists("VKBULL.ASC"));
  EXPECT_FALSE(g.out.exists("ranking.json"));
#endif
}

TEST(Publish, TheNightPublishesOnlyAfterACompleteNight) {
  const scratch_directory game, backups, out;
  ASSERT_EQ(run_vkdata(game, {"sample", game.path(), "--players", "20", "--seed", "2"}).status, 0);
  const tool_result r =
      run_vkdata(game, {"night", game.path(), "--to", backups.path(), "--publish", out.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(out.read("VKBULL.ANS"), game.read("VKBULL.ANS"));
  EXPECT_EQ(out.read("VKBULL.MSG"), game.read("VKBULL.MSG"));
  EXPECT_EQ(out.snapshot().size(), published.size());

  // A night that fails publishes nothing: last night's files stay.
  const auto last = out.snapshot();
  game.write_protect("VKBULL.MSG");
  EXPECT_EQ(run_vkdata(game, {"night", game.path(), "--to", backups.path(), "--publish", out.path(),
                              "--again"})
                .status,
            1);
  EXPECT_EQ(out.snapshot(), last);

  // A night that leaves no players (an empty PLAYER.DAT goes) publishes nothing either, and is
  // complete.
  const scratch_directory empty_game;
  ASSERT_EQ(
      run_vkdata(empty_game, {"sample", empty_game.path(), "--players", "3", "--seed", "2"}).status,
      0);
  empty_game.write("PLAYER.DAT", "");
  const tool_result empty = run_vkdata(
      empty_game, {"night", empty_game.path(), "--to", backups.path(), "--publish", out.path()});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.err, "");
  EXPECT_EQ(out.snapshot(), last);
}

}  // namespace
}  // namespace vk::test
