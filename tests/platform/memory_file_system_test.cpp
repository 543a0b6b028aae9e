// The test double itself: a power cut keeps exactly what a journaling file system promises,
// so that a program that replaces its files in the wrong order is caught.
#include "platform/kit/memory_file_system.hpp"
#include "support/file_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace vk::fault {
namespace {

using platform::open_mode;

using test::as_bytes;

bool may_leave(const memory::memory_file_system& fs, const memory::directory_state& state) {
  const std::vector<memory::directory_state> states = fs.after_power_cut();
  return std::find(states.begin(), states.end(), state) != states.end();
}

// Writes NEW.DAT and puts it in the place of PLAYER.DAT; with `in_order`, the data reaches
// the device before the name does.
void replace(memory::memory_file_system& fs, bool in_order) {
  std::unique_ptr<platform::file> f;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(as_bytes("new")));
  if (in_order) {
    ASSERT_FALSE(f->sync());
  }
  ASSERT_FALSE(f->close());
  ASSERT_FALSE(fs.rename_replace("NEW.DAT", "PLAYER.DAT"));
}

TEST(MemoryFileSystem, PowerCutBeforeTheDirectorySyncMayKeepEitherName) {
  memory::memory_file_system fs(memory::directory_state{{"PLAYER.DAT", "old"}});
  replace(fs, true);
  EXPECT_EQ(fs.visible(), (memory::directory_state{{"PLAYER.DAT", "new"}}));
  EXPECT_TRUE(may_leave(fs, {{"PLAYER.DAT", "old"}, {"NEW.DAT", "new"}}));
  EXPECT_TRUE(may_leave(fs, {{"PLAYER.DAT", "new"}}));
  ASSERT_FALSE(fs.sync_directory());
  EXPECT_EQ(fs.after_power_cut(), (std::vector{memory::directory_state{{"PLAYER.DAT", "new"}}}));
}

TEST(MemoryFileSystem, RenameBeforeSyncMayLeaveTheNameOnAnEmptyFile) {
  memory::memory_file_system fs(memory::directory_state{{"PLAYER.DAT", "old"}});
  replace(fs, false);
  ASSERT_FALSE(fs.sync_directory());
  EXPECT_TRUE(may_leave(fs, {{"PLAYER.DAT", ""}}));
}

TEST(MemoryFileSystem, InPlaceWriteIsLostUnlessSynced) {
  memory::memory_file_system fs(memory::directory_state{{"VKCHAL.DAT", "aaaa"}});
  std::unique_ptr<platform::file> f;
  ASSERT_FALSE(fs.open("VKCHAL.DAT", open_mode::update, &f));
  ASSERT_FALSE(f->seek(2));
  ASSERT_FALSE(f->write(as_bytes("b")));
  ASSERT_FALSE(f->close());
  EXPECT_TRUE(may_leave(fs, {{"VKCHAL.DAT", "aaaa"}}));
  EXPECT_TRUE(may_leave(fs, {{"VKCHAL.DAT", "aaba"}}));
}

TEST(MemoryFileSystem, FailedWriteFillsTheDiskHalfWayAndPowerCutStopsTheWorld) {
  memory::memory_file_system fs;
  fs.fail_operation(2);
  std::unique_ptr<platform::file> f;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &f));
  EXPECT_EQ(f->write(as_bytes("abcd")), std::errc::no_space_on_device);
  EXPECT_EQ(fs.visible(), (memory::directory_state{{"TEMP.DAT", "ab"}}));

  memory::memory_file_system cut(memory::directory_state{{"VKLOG.DAT", "today"}});
  cut.crash_after(1);
  ASSERT_FALSE(cut.remove("VKLOG.DAT"));
  EXPECT_EQ(cut.sync_directory(), std::errc::io_error);
  EXPECT_EQ(cut.fault()->index, 1);
  EXPECT_TRUE(may_leave(cut, {{"VKLOG.DAT", "today"}}));
  EXPECT_TRUE(may_leave(cut, {}));
}

}  // namespace
}  // namespace vk::fault
