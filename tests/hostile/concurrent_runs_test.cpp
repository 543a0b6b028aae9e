// Runs that meet: two maintenance runs started together, a run that finds the directory
// locked, and the game appending messages while a run goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "hostile/hostile_game.hpp"

namespace vk::test {
namespace {

using namespace std::chrono_literals;

// Large enough that a run takes a while: tens of megabytes to read and write.
constexpr std::size_t many_players = 20000, many_records = 60000;

TEST(ConcurrentRuns, TwoRunsStartedTogetherLeaveWhatTwoRunsInTurnLeave) {
  scratch_directory dir, in_turn;
  write_game(dir, many_players, many_records);
  write_game(in_turn, many_players, many_records);
  for (int night = 0; night < 2; ++night) {
    const run_outcome r = run_in(VKMAINT_PATH, in_turn);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  started_program first(VKMAINT_PATH, dir.path()), second(VKMAINT_PATH, dir.path());
  for (started_program* run : {&first, &second}) {
    const run_outcome r = run->wait();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(changed_names(in_turn.snapshot(), dir.snapshot()), std::vector<std::string>{});
}

TEST(ConcurrentRuns, RunThatFindsTheDirectoryLockedWaitsThenCompletes) {
  scratch_directory dir, alone;
  write_game(dir);
  write_game(alone);
  ASSERT_EQ(run_in(VKMAINT_PATH, alone).status, 0);
  const auto before = dir.snapshot();

  held_lock held(dir);
  ASSERT_TRUE(held.held());
  started_program run(VKMAINT_PATH, dir.path());
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(run.running()) << "the run did not wait for the lock";
  EXPECT_EQ(changed_names(before, dir.snapshot()), std::vector<std::string>{});
  held.release();

  const run_outcome r = run.wait();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(changed_names(alone.snapshot(), dir.snapshot()), std::vector<std::string>{});
}

// A message as the game appends it: whole, at the end of the file, through a file opened for
// it alone.
message appended(unsigned n) {
  message m = patterned<message>(n + 1000000);
  set_text(m, message_fields::name, "writer " + std::to_string(n));
  m.set(message_fields::age, std::int16_t{0});
  return m;
}

// Each message with its age cleared: a message the run read has one day more.
std::set<std::string> ageless(const std::vector<message>& messages) {
  std::set<std::string> out;
  for (message m : messages) {
    m.set(message_fields::age, std::int16_t{0});
    out.insert(image_bytes(m));
  }
  return out;
}

TEST(ConcurrentRuns, MessageTheGameAppendsDuringARunIsNeverLost) {
  scratch_directory dir;
  write_game(dir, many_players, many_records);

  std::atomic<bool> stop{false};
  unsigned written = 0;
  std::thread writer([&] {
    while (!stop) {
#ifdef _WIN32
      // A file the run holds open is not opened for writing: the game tries again.
      std::ofstream out(dir.file("VKMSG.DAT"), std::ios::binary | std::ios::app);
      if (out) {
        const bytes record = image_bytes(appended(written));
        if (out.write(record.data(), std::streamsize(record.size())).flush()) ++written;
      }
#else
      const int fd = ::open(dir.file("VKMSG.DAT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        const bytes record = image_bytes(appended(written));
        if (::write(fd, record.data(), record.size()) == ssize_t(record.size())) ++written;
        ::close(fd);
      }
#endif
      std::this_thread::sleep_for(500us);
    }
  });
  const run_outcome r = run_in(VKMAINT_PATH, dir);
  std::this_thread::sleep_for(20ms);
  stop = true;
  writer.join();

  ASSERT_FALSE(r.timed_out);
  if (r.status == 0) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
#ifdef _WIN32
  } else if (r.out == "Error: Could not open VKMSG.DAT file.\n") {
    // The game held the file open for writing as the run opened it: no open shares writing
    // on Windows, and the run ends there.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "VKMAINT: VKMSG.DAT: Device or resource busy\n");
#endif
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error: VKMSG.DAT changed during the run; it keeps what was written to it.\n");
    EXPECT_EQ(r.err, "VKMAINT: VKMSG.DAT: changed after the run read it\n");
  }
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
  const std::set<std::string> now = ageless(records_of<message>(*dir.read("VKMSG.DAT")));
  ASSERT_GT(written, 0u);
  std::size_t lost = 0;
  for (unsigned n = 0; n < written; ++n)
    if (!now.count(image_bytes(appended(n)))) ++lost;
  EXPECT_EQ(lost, 0u) << "of " << written << " messages appended";
}

}  // namespace
}  // namespace vk::test
