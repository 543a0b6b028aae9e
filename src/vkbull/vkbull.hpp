// The ranking bulletin run and its steps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.hpp"

namespace vk::bull {

// The bulletins show at most this many rows.
inline constexpr std::size_t max_rows = 199;

// One row of the ranking, taken from one player record.
struct row {
  std::array<char, 42> name{};  // pc_name cut to 41 characters, NUL-terminated
  std::int16_t class_ = 0;
  std::int16_t level = 0;
  std::uint32_t experience = 0;
  std::uint32_t rooms_won = 0;
};

// The best rows of the player file, best first.
using ranking = std::vector<row>;

// What VKBULL --help prints.
extern const char usage[];

// The whole run: ranking, then VKBULL.ANS, then VKBULL.MSG. Prints at most one line to
// `out`, and a failure's reason in one line to `err`; returns the exit status.
int run_bulletin(platform::file_system& fs, std::ostream& out, std::ostream& err);
// The same run, its reasons left unsaid.
int run_bulletin(platform::file_system& fs, std::ostream& out);

// Reads every whole record of PLAYER.DAT and keeps the best max_rows players, ordered by
// level, experience and rooms won, each highest first; players equal in all three keep
// their file order. Returns nothing when PLAYER.DAT cannot be opened: there are no players
// to rank. Ends the run (throws run_failure) when it cannot be read. Stores in *players, when
// given, how many players took part: every whole record.
std::optional<ranking> load_ranking(platform::file_system& fs, std::uint64_t* players = nullptr);

// The text of a row's name as the bulletins take it: cut to 41 characters, each control byte
// as "?".
std::string shown_name(const row& r);

// Whether the "@" at `at` of a shown name opens an "@CODE@" of the BBS: an ASCII letter (or
// "~" or "`", a mouse hot spot) follows it, and a later "@" of the name comes before any space.
bool opens_at_code(std::string_view name, std::size_t at);

// The colour of a row's values in VKBULL.ANS.
inline constexpr std::string_view value_colour = "\x1b[1;32m";

// What surrounds the six cells of a row line: before the first, between two, after the last.
using row_pieces = std::array<std::string_view, 7>;

// How a bulletin writes the ranking: the lines before the rows, what stands around the cells
// of each row, how a shown name is written, and what follows the rows. Lines end in "\n".
struct bulletin_layout {
  std::string head;
  row_pieces row;
  // Appends the name as this bulletin writes it; returns how many characters it takes on
  // screen, which the cell is filled up to.
  std::size_t (*append_name)(std::string& text, std::string_view name);
  std::string tail;
};

const bulletin_layout& ans_layout();
const bulletin_layout& msg_layout();

// The ranking in one layout: the rows numbered from 1, each value in its cell.
std::string render_bulletin(const ranking& table, const bulletin_layout& layout);

// The bytes of each bulletin as they go through a text stream: lines end in "\n" here.
std::string ans_bulletin(const ranking& table);
std::string msg_bulletin(const ranking& table);

// Puts a new VKBULL.ANS in its place whole, then a new VKBULL.MSG. Ends the run (throws
// run_failure) when a bulletin cannot be opened, written or closed; the bulletin then stays as
// it was.
void write_bulletins(platform::file_system& fs, const ranking& table);

}  // namespace vk::bull
