// The order of the ranking, read back from the plain bulletin of the built VKBULL.
#include <gtest/gtest.h>

#include <random>

#include "support/case_name.hpp"
#include "support/game_dir.hpp"
#include "support/lines.hpp"
#include "vkbull/bulletin_files.hpp"

namespace vk::bull {
namespace {

using expect::player_of;

// What a row of VKBULL.MSG says, its cells without their padding.
struct shown_row {
  int place = 0;
  std::string name;
  int level = 0;
  std::uint64_t experience = 0, rooms_won = 0;
  bool operator==(const shown_row&) const = default;
};

void PrintTo(const shown_row& r, std::ostream* os) {
  *os << r.place << " " << r.name << " " << r.level << " " << r.experience << " " << r.rooms_won;
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows between the heading's separator line and the bottom line.
std::vector<shown_row> rows_of(const std::string& msg) {
  std::vector<std::string> lines = test::lines_of(msg);
  std::vector<shown_row> rows;
  for (std::size_t k = 4; k + 1 < lines.size(); ++k) {
    std::vector<std::string> cell;
    std::size_t at = 0;
    for (std::size_t bar; (bar = lines[k].find('|', at)) != std::string::npos; at = bar + 1)
      cell.push_back(lines[k].substr(at, bar - at));
    EXPECT_EQ(cell.size(), 7u) << lines[k];
    if (cell.size() != 7) continue;
    rows.push_back({std::stoi(cell[1]), trimmed(cell[2]), std::stoi(cell[4]), std::stoull(cell[5]),
                    std::stoull(cell[6])});
  }
  return rows;
}

struct entry {
  std::string name;
  std::int16_t level;
  std::uint32_t experience, rooms_won;
};

std::string msg_by_vkbull(const std::vector<entry>& file) {
  test::scratch_directory dir;
  std::vector<player> players;
  players.reserve(file.size());
  for (const entry& e : file)
    players.push_back(player_of(e.name, 1, e.level, e.experience, e.rooms_won));
  dir.write("PLAYER.DAT", test::file_of(players));
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.status, 0);
  return dir.read("VKBULL.MSG").value_or("");
}

std::vector<shown_row> ranked_by_vkbull(const std::vector<entry>& file) {
  return rows_of(msg_by_vkbull(file));
}

std::vector<shown_row> as_rows(const std::vector<entry>& ranked) {
  std::vector<shown_row> rows;
  rows.reserve(ranked.size());
  for (const entry& e : ranked)
    rows.push_back({int(rows.size() + 1), e.name, e.level, e.experience, e.rooms_won});
  return rows;
}

struct order_case {
  const char* name;
  std::vector<entry> file;    // in file order
  std::vector<entry> ranked;  // as the bulletin must show them
};

void PrintTo(const order_case& c, std::ostream* os) {
  *os << c.name;
}

class RankingOrder : public testing::TestWithParam<order_case> {};

TEST_P(RankingOrder, ShowsThePlayersInRankingOrder) {
  EXPECT_EQ(ranked_by_vkbull(GetParam().file), as_rows(GetParam().ranked));
}

const entry a{"A", 1, 9999, 9999}, b{"B", 2, 0, 0};
const entry c{"C", 5, 10, 999}, d{"D", 5, 11, 0};
const entry e{"E", 5, 10, 1}, f{"F", 5, 10, 2};
const entry g1{"G1", 3, 3, 3}, g2{"G2", 3, 3, 3}, g3{"G3", 3, 3, 3};
const entry zero{"Zero", 0, 0, 0}, minus_one{"MinusOne", -1, 9, 9};
const entry low{"Low", -32768, 1, 1}, high{"High", 32767, 0, 0};
const entry below_2_31{"Below", 5, 2147483647u, 0}, at_2_31{"At", 5, 2147483648u, 0};
const entry most{"Most", 5, 4294967295u, 0}, none{"None", 5, 0, 0};
const entry rooms_below{"RBelow", 5, 1, 2147483647u}, rooms_at{"RAt", 5, 1, 2147483648u};
const entry wide_a{"WideA", 5, 65536, 70000}, wide_b{"WideB", 5, 65537, 65535};

INSTANTIATE_TEST_SUITE_P(
    Cases, RankingOrder,
    testing::Values(
        order_case{"one_player", {a}, {a}}, order_case{"level_first", {a, b}, {b, a}},
        order_case{"experience_at_equal_level", {c, d}, {d, c}},
        order_case{"rooms_at_equal_level_and_experience", {e, f}, {f, e}},
        order_case{"all_keys_together", {e, a, c, b, f, d}, {d, c, f, e, b, a}},
        order_case{"ties_keep_file_order", {g1, g2, g3}, {g1, g2, g3}},
        order_case{"ties_keep_file_order_among_others", {g1, b, g2, d, g3}, {d, g1, g2, g3, b}},
        order_case{"already_in_order", {d, c, g1, b, a}, {d, c, g1, b, a}},
        order_case{"level_minus_one_after_zero", {minus_one, zero}, {zero, minus_one}},
        order_case{"levels_signed_over_their_range", {low, zero, high}, {high, zero, low}},
        order_case{"experience_from_2_31_first", {below_2_31, at_2_31}, {at_2_31, below_2_31}},
        order_case{"experience_all_32_bits", {none, most}, {most, none}},
        order_case{"rooms_from_2_31_first", {rooms_below, rooms_at}, {rooms_at, rooms_below}},
        order_case{"values_above_65535_unchanged", {wide_a, wide_b}, {wide_b, wide_a}}),
    test::case_name{});

// The game's own ranking: exchange neighbours while one ranks below the next, until a pass
// exchanges nothing; the bulletins show its first rows.
std::vector<entry> exchange_sorted(const std::vector<entry>& file) {
  std::vector<const entry*> rows;
  rows.reserve(file.size());
  for (const entry& listed : file) rows.push_back(&listed);
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const entry &x = *rows[i], &y = *rows[i + 1];
      if (x.level < y.level || (x.level == y.level && x.experience < y.experience) ||
          (x.level == y.level && x.experience == y.experience && x.rooms_won < y.rooms_won)) {
        std::swap(rows[i], rows[i + 1]);
        exchanged = true;
      }
    }
  }
  std::vector<entry> shown;
  for (std::size_t k = 0; k < rows.size() && k < 199; ++k) shown.push_back(*rows[k]);
  return shown;
}

TEST(Ranking, ManyPlayersWithManyTiesRankAsTheExchangeOrderDoes) {
  std::mt19937 random(20261222);
  for (const std::size_t n : {60u, 199u, 200u, 700u, 4000u}) {
    std::vector<entry> file;
    // Few distinct values, so that ties at every key are common.
    for (std::size_t k = 0; k < n; ++k)
      file.push_back({"P" + std::to_string(k), std::int16_t(int(random() % 5) - 2),
                      std::uint32_t(random() % 3) * 2147483648u, std::uint32_t(random() % 3)});
    EXPECT_EQ(ranked_by_vkbull(file), as_rows(exchange_sorted(file))) << n << " players";
  }
}

TEST(Ranking, PlayersEachBetterThanAllBeforeThemRankLastFirst) {
  std::vector<entry> file;
  file.reserve(3000);
  for (int k = 0; k < 3000; ++k)
    file.push_back({"P" + std::to_string(k), std::int16_t(k / 100), std::uint32_t(k % 100), 0});
  EXPECT_EQ(ranked_by_vkbull(file), as_rows(exchange_sorted(file)));
}

TEST(Ranking, TheBestPlayerAfterThe199thRecordLeadsAndTheTableKeeps199Rows) {
  std::vector<entry> file;
  for (int k = 1; k <= 249; ++k) file.push_back({"P" + std::to_string(k), 1, 100, 10});
  file.push_back({"Best", 2, 0, 0});
  const std::vector<shown_row> rows = ranked_by_vkbull(file);
  ASSERT_EQ(rows.size(), 199u);
  EXPECT_EQ(rows[0], (shown_row{1, "Best", 2, 0, 0}));
  for (int k = 1; k < 199; ++k)
    EXPECT_EQ(rows[std::size_t(k)], (shown_row{k + 1, "P" + std::to_string(k), 1, 100, 10}));
}

TEST(Ranking, RowNumbersAreRightAlignedInThreePlaces) {
  std::vector<entry> file;
  for (int k = 1; k <= 199; ++k) file.push_back({"P" + std::to_string(k), 1, 1, 1});
  const std::vector<std::string> lines = test::lines_of(msg_by_vkbull(file));
  ASSERT_EQ(lines.size(), 4u + 199 + 1);
  EXPECT_EQ(lines[4].substr(0, 7), "  |  1|");
  EXPECT_EQ(lines[4 + 9].substr(0, 7), "  | 10|");
  EXPECT_EQ(lines[4 + 198].substr(0, 7), "  |199|");
}

}  // namespace
}  // namespace vk::bull
