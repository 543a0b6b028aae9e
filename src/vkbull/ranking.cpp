#include <algorithm>
#include <compare>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "failure.hpp"
#include "record_io.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {
namespace {

// The three keys of the ranking as two unsigned numbers compared in turn: the level and the
// experience in one, the level's sign bit flipped so that it orders as a signed value, and
// the rooms won.
struct rank_key {
  std::uint64_t level_experience;
  std::uint32_t rooms_won;
  auto operator<=>(const rank_key&) const = default;

  std::int16_t level() const {
    return std::int16_t(std::uint16_t(level_experience >> 32) ^ 0x8000u);
  }
  std::uint32_t experience() const { return std::uint32_t(level_experience); }
};

// The keys of the player whose record image lies in `image`.
rank_key key_of(std::span<const unsigned char> image) {
  const auto level = std::uint16_t(get_field(image, player_fields::level));
  return {std::uint64_t(level ^ 0x8000u) << 32 | get_field(image, player_fields::experience),
          get_field(image, player_fields::rooms_won)};
}

// A player that may be shown, with its place in the file, which decides between equal
// players.
struct candidate {
  rank_key key;
  std::int16_t class_;
  std::uint64_t position;
  std::array<char, 42> name;
};

// Highest keys first; players equal in all three keep their file order.
constexpr auto ranks_before = [](const candidate& a, const candidate& b) {
  if (a.key != b.key) return a.key > b.key;
  return a.position < b.position;
};

// Fills the candidate in place: it is built where it stays.
void fill_candidate(candidate& c, std::span<const unsigned char> image, std::uint64_t position) {
  c.key = key_of(image);
  c.class_ = get_field(image, player_fields::class_);
  c.position = position;
  // Read only within the field, and cut to what the name column holds, terminator included.
  const auto name = image.subspan(player_fields::pc_name.offset, c.name.size() - 1);
  c.name.fill('\0');
  std::copy(name.begin(), std::find(name.begin(), name.end(), 0), c.name.begin());
}

// Candidates gather here until the batch is full, then only the best max_rows stay.
constexpr std::size_t batch = 8 * max_rows;

void keep_best(std::vector<candidate>& kept) {
  if (kept.size() <= max_rows) return;
  std::nth_element(kept.begin(), kept.begin() + (max_rows - 1), kept.end(), ranks_before);
  kept.resize(max_rows);
}

}  // namespace

std::optional<ranking> load_ranking(platform::file_system& fs, std::uint64_t* players) {
  std::unique_ptr<platform::file> f;
  // Only a missing player file has no players: one that is there but cannot be read is a
  // failure.
  if (const std::error_code e = fs.open("PLAYER.DAT", platform::open_mode::read, &f)) {
    if (e != std::errc::no_such_file_or_directory)
      fail("Error: Unable to read PLAYER.DAT file!\n", fs, "PLAYER.DAT", e);
    return std::nullopt;
  }

  // Every player takes part, however many there are, but only the best max_rows can be
  // shown, so memory stays bounded. Once max_rows players are kept, a later player must be
  // strictly better than the worst of them to matter: at equal keys the earlier one ranks
  // first.
  std::vector<candidate> kept;
  kept.reserve(batch);
  bool table_full = false;
  rank_key worst_kept{};
  // Records come a large transfer at a time straight from the system, and most are only
  // looked at there.
  record_reader records(*f, record);
  std::uint64_t position = 0;
  for (;;) {
    std::span<unsigned char> read;
    const record_read got = records.next(&read);
    if (got == record_read::end) break;
    if (got == record_read::error)
      fail("Error: Unable to read PLAYER.DAT file!\n", fs, "PLAYER.DAT", records.error());
    for (std::size_t at = 0; at < read.size(); at += record) {
      const std::span<const unsigned char> image = read.subspan(at, record);
      const std::uint64_t place = position++;
      // Most players rank below the worst kept on their level alone, which lies apart from
      // the other two keys in the record.
      if (table_full && (get_field(image, player_fields::level) < worst_kept.level() ||
                         key_of(image) <= worst_kept))
        continue;
      fill_candidate(kept.emplace_back(), image, place);
      if (kept.size() == batch) {
        keep_best(kept);
        table_full = true;
        worst_kept = kept.back().key;
      }
    }
  }
  // Only read: a failed close loses nothing.
  (void)f->close();
  if (players) *players = position;

  keep_best(kept);
  std::sort(kept.begin(), kept.end(), ranks_before);
  ranking table;
  table.reserve(kept.size());
  for (const candidate& c : kept)
    table.push_back({c.name, c.class_, c.key.level(), c.key.experience(), c.key.rooms_won});
  return table;
}

}  // namespace vk::bull
