#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include "failure.hpp"
#include "record_io.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {
namespace {

// A row with its place in the file, which decides between players equal in all three keys.
struct candidate {
  row r;
  std::uint64_t position = 0;
};

// The order of the ranking: a stable descending order by level (signed), experience and
// rooms won (unsigned), so that equal players keep their file order.
bool ranks_before(const candidate& a, const candidate& b) {
  const auto keys = [](const row& r) { return std::tuple(r.level, r.experience, r.rooms_won); };
  if (keys(a.r) != keys(b.r)) return keys(a.r) > keys(b.r);
  return a.position < b.position;
}

row row_of(const player& pc) {
  row r;
  // Read only within the field, and cut to what the name column holds, terminator included.
  const std::string_view name = pc.text(player_fields::pc_name).substr(0, r.name.size() - 1);
  std::memcpy(r.name.data(), name.data(), name.size());
  r.class_ = pc.get(player_fields::class_);
  r.level = pc.get(player_fields::level);
  r.experience = pc.get(player_fields::experience);
  r.rooms_won = pc.get(player_fields::rooms_won);
  return r;
}

}  // namespace

ranking load_ranking(platform::file_system& fs) {
  std::unique_ptr<platform::file> f;
  if (fs.open("PLAYER.DAT", platform::open_mode::read, &f))
    throw run_failure{"No players to process for bulletin.\n", 0};

  // Every player takes part, however many there are, but only the best max_rows can be
  // shown: they are kept in a heap whose top is the worst of them. A later player equal to
  // that worst one ranks behind it, so it takes the place only when strictly better.
  std::vector<candidate> best;
  best.reserve(max_rows);
  player pc;
  for (std::uint64_t position = 0;; ++position) {
    const record_read got = read_whole_record(*f, pc);
    if (got == record_read::end) break;
    if (got == record_read::error) fail("Error: Unable to read PLAYER.DAT file!\n");
    candidate c{row_of(pc), position};
    if (best.size() < max_rows) {
      best.push_back(c);
      std::push_heap(best.begin(), best.end(), ranks_before);
    } else if (ranks_before(c, best.front())) {
      std::pop_heap(best.begin(), best.end(), ranks_before);
      best.back() = c;
      std::push_heap(best.begin(), best.end(), ranks_before);
    }
  }
  // Only read: a failed close loses nothing.
  (void)f->close();

  std::sort_heap(best.begin(), best.end(), ranks_before);
  ranking table;
  table.reserve(best.size());
  for (const candidate& c : best) table.push_back(c.r);
  return table;
}

}  // namespace vk::bull
