// The built VKMAINT and VKBULL on a disk that really is full: a small tmpfs mounted for the
// test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "records.hpp"
#include "support/case_name.hpp"
#include "support/game_dir.hpp"
#include "support/reason.hpp"
#include "vkbull/bulletin_files.hpp"
#include "vkmaint/game_fixture.hpp"

namespace vk::test {
namespace {

constexpr std::size_t page = 4096;

// A tmpfs of `size` bytes mounted over a directory for the length of its scope.
class small_disk {
 public:
  small_disk(const std::string& where, std::size_t size) : where_(where) {
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
      refused_ = std::strerror(errno);
  }
  ~small_disk() {
    if (refused_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  // Why the mount failed; empty when it worked.
  const std::string& refused() const { return refused_; }

 private:
  std::string where_;
  std::string refused_;
};

// Fills the disk with FILLER, then frees `room` bytes of it again.
void fill_leaving(const scratch_directory& dir, std::size_t room) {
  const int fd = ::open(dir.file("FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::vector<char> block(page, 'f');
  off_t size = 0;
  for (ssize_t put; (put = ::write(fd, block.data(), block.size())) > 0;) size += put;
  ASSERT_EQ(errno, ENOSPC);
  ASSERT_EQ(::ftruncate(fd, size > off_t(room) ? size - off_t(room) : 0), 0);
  ::close(fd);
}

struct full_disk_case {
  const char* name;
  std::size_t players, challenges;
  std::size_t room;  // free bytes when VKMAINT starts
  const char* scratch;
  bool player_file_replaced;
};

void PrintTo(const full_disk_case& c, std::ostream* os) {
  *os << c.name;
}

class FullDisk : public testing::TestWithParam<full_disk_case> {};

TEST_P(FullDisk, LeavesTheOldFilesIntactAndSaysSoInOneLine) {
  const full_disk_case& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  scratch_directory dir;
  small_disk disk(dir.path(), 64 * page);
  if (!disk.refused().empty())
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.refused() << ")";

  std::vector<player> players;
  for (unsigned i = 0; i < c.players; ++i)
    players.push_back(make_player("P" + std::to_string(i), 1, i));
  std::vector<challenge> challenges;
  for (unsigned i = 0; i < c.challenges; ++i) challenges.push_back(patterned<challenge>(i));
  for (challenge& tc : challenges) tc.set(challenge_fields::age, std::int16_t{0});
  dir.write("VKGAME.DAT", "3 30 14\r\n");
  dir.write("PLAYER.DAT", file_of(players));
  dir.write("VKCHAL.DAT", file_of(challenges));
  dir.write("VKLOG.DAT", "today's log\r\n");
  fill_leaving(dir, c.room);

  const program_result r = run_vkmaint(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find(c.scratch), std::string::npos) << r.output;
  EXPECT_TRUE(is_reason(r.error, "VKMAINT", c.scratch,
                        std::make_error_code(std::errc::no_space_on_device).message()));
  EXPECT_EQ(records_of<player>(dir.read("PLAYER.DAT").value_or("")).size(), c.players);
  const player first = records_of<player>(dir.read("PLAYER.DAT").value_or("")).at(0);
  EXPECT_EQ(first.get(player_fields::last_on), c.player_file_replaced ? 0 : 1);
  EXPECT_EQ(dir.read("VKCHAL.DAT"), file_of(challenges));
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today's log\r\n") << "the logs turned after a failure";

  // With room again, the next night's run completes.
  ASSERT_EQ(::unlink(dir.file("FILLER").c_str()), 0);
  EXPECT_EQ(run_vkmaint(dir).status, 0);
  EXPECT_EQ(records_of<challenge>(*dir.read("VKCHAL.DAT")).size(), c.challenges);
  EXPECT_FALSE(dir.exists("NEW.DAT"));
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    testing::Values(
        // The new player file cannot be written at all.
        full_disk_case{"new_player_file", 40, 10, 0, "NEW.DAT", false},
        // The new player file fits; the copy of the large challenge file does not.
        full_disk_case{"copy_of_an_event_file", 1, 800, page, "TEMP.DAT", true}),
    case_name{});

#ifdef VKBULL_PATH
struct full_bulletin_case {
  const char* name;
  bool ansi_fits;  // the disk has room for VKBULL.ANS, not for VKBULL.MSG as well
  const char* message;
};

void PrintTo(const full_bulletin_case& c, std::ostream* os) {
  *os << c.name;
}

class FullDiskBulletin : public testing::TestWithParam<full_bulletin_case> {};

// A bulletin of the most rows is smaller than what a file holds back until it is flushed, so
// the full disk shows only at its close.
TEST_P(FullDiskBulletin, FailsInOneLineAndLeavesThePlayerFileAlone) {
  const full_bulletin_case& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  scratch_directory dir;
  small_disk disk(dir.path(), 64 * page);
  if (!disk.refused().empty())
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.refused() << ")";

  // Ranked in file order: equal levels, less experience each.
  std::vector<player> players;
  std::vector<bull::expect::cells> rows;
  for (unsigned k = 0; k < 199; ++k) {
    const std::string name = "Player " + std::to_string(k);
    players.push_back(bull::expect::player_of(name, 1, 50, 100000 - k, 12, k));
    const std::string place = std::to_string(k + 1), experience = std::to_string(100000 - k);
    rows.push_back({std::string(3 - place.size(), ' ') + place, bull::expect::padded(name, 42),
                    "Warrior", " 50  ", std::string(6 - experience.size(), ' ') + experience,
                    "   12"});
  }
  const std::string ans = bull::expect::ans_file(rows), msg = bull::expect::msg_file(rows);
  const bytes player_file = file_of(players);
  dir.write("PLAYER.DAT", player_file);
  // Each takes one page, given back when the bulletin is emptied.
  dir.write("VKBULL.ANS", "last night's ranking\r\n");
  dir.write("VKBULL.MSG", "last night's plain ranking\r\n");
  const auto pages = [](std::size_t n) { return (n + page - 1) / page; };
  ASSERT_GT(pages(msg.size()), 2u);
  fill_leaving(dir, c.ansi_fits ? pages(ans.size()) * page : 0);

  const program_result r = run_vkbull(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, c.message);
  EXPECT_TRUE(is_reason(r.error, "VKBULL", "VKBULL.TMP",
                        std::make_error_code(std::errc::no_space_on_device).message()));
  EXPECT_EQ(dir.read("PLAYER.DAT"), player_file);
  if (c.ansi_fits) {
    EXPECT_EQ(dir.read("VKBULL.ANS"), ans);
  } else {
    EXPECT_EQ(dir.read("VKBULL.MSG"), "last night's plain ranking\r\n");
  }

  // With room again, the next run writes both bulletins whole.
  ASSERT_EQ(::unlink(dir.file("FILLER").c_str()), 0);
  const program_result again = run_vkbull(dir);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output, "");
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(dir.read("VKBULL.ANS"), ans);
  EXPECT_EQ(dir.read("VKBULL.MSG"), msg);
  EXPECT_EQ(dir.read("PLAYER.DAT"), player_file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskBulletin,
    testing::Values(
        full_bulletin_case{"ansi_bulletin", false, "Error: Unable to write VKBULL.ANS file!\n"},
        full_bulletin_case{"plain_bulletin", true, "Error: Unable to write VKBULL.MSG file!\n"}),
    case_name{});
#endif

}  // namespace
}  // namespace vk::test
