#include "lib/publish.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>

#include "failure.hpp"
#include "lib/cp437.hpp"
#include "lib/tool_failure.hpp"
#include "platform/replace.hpp"
#include "records.hpp"

namespace vk::data {
namespace {

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// VKBULL.ANS's rows, each display code of a name made inert by the row's colour written again
// right after its first byte: nothing changes on screen.
std::size_t append_guarded_ans_name(std::string& text, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    text += name[k];
    if (opens_display_code(name, k)) text += bull::value_colour;
  }
  return name.size();
}

// A plain table has no invisible bytes to spare: the byte that opens a code shows as "?".
std::size_t append_asc_name(std::string& text, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) text += opens_display_code(name, k) ? '?' : name[k];
  return name.size();
}

// The bytes as a text stream stores them: CR LF at each line end.
std::string with_crlf(std::string_view text) {
  std::string stored;
  stored.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

// The text for HTML's text and attribute values: markup characters as references.
std::string html_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The six columns of the table with their widths in VKBULL.ANS.
constexpr std::array<int, 6> widths = {3, 42, 7, 5, 6, 5};

// A frame line of VKBULL.ANS in UTF-8, without its indent and line end.
std::string frame_line(const char* left, const char* joint, const char* right) {
  std::string line = left;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    if (column > 0) line += joint;
    for (int k = 0; k < widths[column]; ++k) line += "\u2550";
  }
  return line + right;
}

// The sixteen colours of a BBS caller's terminal, as classes c0 to c15; the bold colours of
// VKBULL.ANS show as the bright ones (c8 to c15).
constexpr const char* palette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

std::string page_style() {
  std::string style =
      "html{background:#000;color:#aaa}"
      "body{margin:0;padding:1em .5em;font:16px/normal \"DejaVu Sans Mono\",\"Cascadia Mono\","
      "Consolas,\"Liberation Mono\",\"Courier New\",monospace}"
      "main{overflow-x:auto}"
      "table{border-collapse:collapse;border-spacing:0;margin:0 auto;white-space:pre}"
      "caption{padding-bottom:.3em;font-weight:bold}"
      "th,td{position:relative;padding:0 0 0 1ch;font-weight:bold;text-align:left;"
      "vertical-align:top}"
      "th::before,td::before{content:\"\\2551\";position:absolute;left:0;color:#5555ff}"
      "tr>:last-child{padding-right:1ch}"
      "tr>:last-child::after{content:\"\\2551\";position:absolute;right:0;color:#5555ff}"
      "tr.frame td{padding:0}"
      "tr.frame td::before,tr.frame td::after{content:none}"
      "td:nth-child(1),td:nth-child(4),td:nth-child(5),td:nth-child(6){text-align:right}"
      "th:nth-child(1),td:nth-child(1){width:3ch}"
      "th:nth-child(2),td:nth-child(2){width:42ch}"
      "th:nth-child(3),td:nth-child(3){width:7ch}"
      "th:nth-child(4){width:5ch}"
      "td:nth-child(4){width:3ch;padding-right:2ch}"
      "th:nth-child(5),td:nth-child(5){width:6ch}"
      "th:nth-child(6),td:nth-child(6){width:5ch}"
      "th{text-align:center}"
      // A phone's screen holds no 77 columns: the table loses its frame and its names their
      // filling, and the words of a name may wrap.
      "@media (max-width:48em){"
      "body{font-size:15px}"
      "table{white-space:normal}"
      "tr.frame{display:none}"
      "th::before,td::before,tr>:last-child::after{content:none}"
      "th,td,tr>:last-child,td:nth-child(4){width:auto;padding:.25em .4em;"
      "border:1px solid #5555ff}"
      "td:nth-child(2){overflow-wrap:break-word}}";
  for (int k = 0; k < 16; ++k) style += ".c" + std::to_string(k) + "{color:" + palette[k] + "}";
  return style;
}

std::string iso_time(const std::tm& utc) {
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

// The six files' scratch file in the directory they go to.
constexpr const char* scratch_name = "PUBLISH.TMP";

void put_in_place(platform::file_system& fs, const std::string& to, const published_file& file) {
  const std::string where = to + "/" + file.name;
  std::unique_ptr<platform::file> f;
  if (const std::error_code e = fs.open(scratch_name, platform::open_mode::write, &f))
    fail("cannot write " + to + "/" + scratch_name + ": " + e.message());
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.bytes.data());
  if (const std::error_code e = f->write({bytes, file.bytes.size()})) {
    f.reset();
    (void)fs.remove(scratch_name);
    fail("cannot write " + to + "/" + scratch_name + ": " + e.message());
  }
  std::error_code why;
  const platform::replace_step step =
      platform::replace_with_scratch(fs, std::move(f), scratch_name, file.name, std::nullopt, &why);
  if (step == platform::replace_step::done) return;
  if (step != platform::replace_step::sync_directory) (void)fs.remove(scratch_name);
  const std::string cause = why ? why.message() : std::string("failed");
  switch (step) {
    case platform::replace_step::erase_target:
      fail("cannot replace " + where + ": " + cause +
           " (a write-protected file, or no regular file, keeps its place)");
    case platform::replace_step::sync_directory:
      fail(where + " is written, but the disk may not hold it yet: " + cause);
    default:
      fail("cannot write " + where + ": " + cause);
  }
}

}  // namespace

bool opens_display_code(std::string_view name, std::size_t at) {
  if (at + 1 >= name.size()) return false;
  const char next = name[at + 1];
  switch (name[at]) {
    case '@': {
      // "@CODE@" (and "@0F@" colours), or "@X" and two hexadecimal digits.
      if (bull::opens_at_code(name, at)) return true;
      if (!is_letter(next) && !is_digit(next)) return false;
      if ((next == 'X' || next == 'x') && at + 3 < name.size() && is_hex_digit(name[at + 2]) &&
          is_hex_digit(name[at + 3]))
        return true;
      const std::size_t close = name.find_first_of("@ ", at + 1);
      return close != std::string_view::npos && name[close] == '@';
    }
    case '|':
      return next != ' ';
    case '%':
    case '$':
      return is_letter(next);
    default:
      return false;
  }
}

// `text` with ":" for every "|".
std::string with_colons(std::string_view text) {
  std::string colons(text);
  std::replace(colons.begin(), colons.end(), '|', ':');
  return colons;
}

// VKBULL.MSG's layout with ":" for every "|" of its frame: the same rows and columns, and no
// pipe code before a number or a name.
const bull::bulletin_layout& asc_layout() {
  static const std::array<std::string, std::tuple_size_v<bull::row_pieces>> pieces = [] {
    std::array<std::string, std::tuple_size_v<bull::row_pieces>> made;
    for (std::size_t k = 0; k < made.size(); ++k) made[k] = with_colons(bull::msg_layout().row[k]);
    return made;
  }();
  static const bull::bulletin_layout layout = [] {
    bull::bulletin_layout asc = bull::msg_layout();
    asc.head = with_colons(asc.head);
    for (std::size_t k = 0; k < pieces.size(); ++k) asc.row[k] = pieces[k];
    asc.append_name = append_asc_name;
    return asc;
  }();
  return layout;
}

std::string utf8_ans_bulletin(const bull::ranking& table) {
  bull::bulletin_layout layout = bull::ans_layout();
  layout.append_name = append_guarded_ans_name;
  return cp437_to_utf8(bull::render_bulletin(table, layout));
}

std::string ranking_html(const bull::ranking& table) {
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<title>Valdemorkhast Player Ranking</title>\n"
      "<style>" +
      page_style() +
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<table>\n"
      "<caption class=\"c9\">Valdemorkhast Player Ranking</caption>\n"
      "<thead>\n"
      "<tr class=\"frame c12\" aria-hidden=\"true\"><td colspan=\"6\">" +
      frame_line("\u2554", "\u2566", "\u2557") +
      "</td></tr>\n"
      "<tr class=\"c11\"><th scope=\"col\">#</th><th scope=\"col\">Name</th>"
      "<th scope=\"col\">Class</th><th scope=\"col\">Level</th><th scope=\"col\">Exp.</th>"
      "<th scope=\"col\">Rooms</th></tr>\n"
      "<tr class=\"frame c12\" aria-hidden=\"true\"><td colspan=\"6\">" +
      frame_line("\u2560", "\u256c", "\u2563") +
      "</td></tr>\n"
      "</thead>\n"
      "<tbody class=\"c10\">\n";
  int place = 0;
  for (const bull::row& r : table) {
    page += "<tr><td>" + std::to_string(++place) + "</td><td>" +
            html_escaped(cp437_to_utf8(bull::shown_name(r))) + "</td><td>" +
            std::string(class_name(r.class_)) + "</td><td>" + std::to_string(r.level) +
            "</td><td>" + std::to_string(r.experience) + "</td><td>" + std::to_string(r.rooms_won) +
            "</td></tr>\n";
  }
  page +=
      "</tbody>\n"
      "<tfoot>\n"
      "<tr class=\"frame c12\" aria-hidden=\"true\"><td colspan=\"6\">" +
      frame_line("\u255a", "\u2569", "\u255d") +
      "</td></tr>\n"
      "</tfoot>\n"
      "</table>\n"
      "</main>\n"
      "</body>\n"
      "</html>\n";
  return page;
}

std::string ranking_json(const bull::ranking& table, std::uint64_t players,
                         const std::string& generated) {
  nlohmann::ordered_json document;
  document["format"] = "vk-ranking";
  document["version"] = 1;
  document["generated"] = generated;
  document["players"] = players;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  int place = 0;
  for (const bull::row& r : table) {
    nlohmann::ordered_json row;
    row["rank"] = ++place;
    row["name"] = cp437_to_utf8(bull::shown_name(r));
    const std::string_view class_text = class_name(r.class_);
    if (class_text.empty())
      row["class"] = nullptr;
    else
      row["class"] = std::string(class_text);
    row["class_code"] = r.class_;
    row["level"] = r.level;
    row["experience"] = r.experience;
    row["rooms_won"] = r.rooms_won;
    rows.push_back(std::move(row));
  }
  document["rows"] = std::move(rows);
  // Every name is valid UTF-8 from the code page's table; "<", ">" and "&" stay as they are,
  // JSON has no markup.
  return document.dump(2) + "\n";
}

std::vector<published_file> published_files(const bull::ranking& table, std::uint64_t players,
                                            const std::string& generated) {
  return {{"VKBULL.ANS", with_crlf(bull::ans_bulletin(table))},
          {"VKBULL.MSG", with_crlf(bull::msg_bulletin(table))},
          {"VKBULL.UTF8ANS", with_crlf(utf8_ans_bulletin(table))},
          {"VKBULL.ASC", with_crlf(bull::render_bulletin(table, asc_layout()))},
          {"ranking.html", ranking_html(table)},
          {"ranking.json", ranking_json(table, players, generated)}};
}

std::vector<std::string> publish_ranking(platform::file_system& game, const std::string& to) {
  std::optional<bull::ranking> table;
  std::uint64_t players = 0;
  try {
    table = bull::load_ranking(game, &players);
  } catch (const run_failure& failure) {
    fail("cannot rank the players: " + failure.reason);
  }
  if (!table) return {};  // no players: the files stay as they were, as VKBULL's bulletins do
  const std::vector<published_file> files = published_files(*table, players, utc_time_now());

  std::unique_ptr<platform::file_system> out;
  if (const std::error_code e = platform::open_directory(to, &out))
    fail("cannot open the directory " + to + ": " + e.message());
  std::vector<std::string> written;
  for (const published_file& file : files) {
    put_in_place(*out, to, file);
    written.push_back(file.name);
  }
  return written;
}

std::string utc_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  ::gmtime_s(&utc, &now);
#else
  ::gmtime_r(&now, &utc);
#endif
  return iso_time(utc);
}

}  // namespace vk::data
