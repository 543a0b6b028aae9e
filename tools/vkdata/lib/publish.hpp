// The ranking wherever callers look: VKBULL's two bulletins, the same screen in UTF-8, a plain
// table for packages that expand pipe and MCI codes, a web page and JSON. One ranking (VKBULL's
// own), one set of rows, several renderings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::data {

// Whether the byte at `at` of a shown name opens a display code of any BBS package that shows
// the bulletins: an "@CODE@", a pipe code ("|" and any two characters), an MCI code ("%" and a
// letter) or a formatting code ("$" and a letter).
bool opens_display_code(std::string_view name, std::size_t at);

// The layout of VKBULL.ASC: VKBULL.MSG's rows and columns, ":" between the columns, and each
// byte of a name that opens a display code shown as "?".
const bull::bulletin_layout& asc_layout();

// VKBULL.ANS with every code page 437 byte as its character in UTF-8, and each byte of a name
// that opens a display code followed by the row's colour again: the same screen, cell for
// cell. Lines end in "\n".
std::string utf8_ans_bulletin(const bull::ranking& table);

// The web page: UTF-8, no script and nothing from elsewhere.
std::string ranking_html(const bull::ranking& table);

// The JSON document: `generated` is the time in ISO 8601 UTC, `players` how many players the
// ranking took.
std::string ranking_json(const bull::ranking& table, std::uint64_t players,
                         const std::string& generated);

// One file that publishing writes: its name and its bytes, line ends as they go on disk.
struct published_file {
  std::string name;
  std::string bytes;
};

// The six files, in the order they are written.
std::vector<published_file> published_files(const bull::ranking& table, std::uint64_t players,
                                            const std::string& generated);

// Ranks the players of the game `game` (PLAYER.DAT, as VKBULL ranks them) and puts the six
// files into the directory `to`, each replaced whole through a scratch file there, never
// through a link. Returns the file names written: none when the game has no PLAYER.DAT, whose
// files then stay as they were, as VKBULL's bulletins do. Fails (tool_failure) when a file
// cannot be written; a file not yet replaced stays as it was.
std::vector<std::string> publish_ranking(platform::file_system& game, const std::string& to);

// The time now in UTC, as ISO 8601: "2027-01-02T04:05:00Z".
std::string utc_time_now();

}  // namespace vk::data
