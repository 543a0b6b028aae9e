// Replacing a file by its scratch copy and deleting one: once either reports success, a power
// cut can leave the new state only.
#include "platform/replace.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/kit/memory_file_system.hpp"
#include "support/case_name.hpp"
#include "support/file_bytes.hpp"

namespace vk::platform {
namespace {

using memory::directory_state;
using memory::memory_file_system;

using test::as_bytes;

struct replace_case {
  const char* name;
  directory_state before;  // all of it on the device
};

void PrintTo(const replace_case& c, std::ostream* os) {
  *os << c.name;
}

class ReplaceWithScratch : public testing::TestWithParam<replace_case> {};

TEST_P(ReplaceWithScratch, OnceDoneAPowerCutLeavesOnlyTheNewContentUnderTheTarget) {
  memory_file_system fs(GetParam().before);
  std::unique_ptr<file> scratch;
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &scratch));
  ASSERT_FALSE(scratch->write(as_bytes("the new ")));
  ASSERT_FALSE(scratch->write(as_bytes("content")));
  ASSERT_EQ(replace_with_scratch(fs, std::move(scratch), "NEW.DAT", "PLAYER.DAT", std::nullopt),
            replace_step::done);

  directory_state expected = GetParam().before;
  expected.erase("NEW.DAT");
  expected["PLAYER.DAT"] = "the new content";
  EXPECT_EQ(fs.visible(), expected);
  EXPECT_EQ(fs.after_power_cut(), std::vector{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceWithScratch,
    testing::Values(
        replace_case{"over_the_old_file", {{"PLAYER.DAT", "the old content"}, {"VKLOG.DAT", "x"}}},
        replace_case{"where_there_was_none", {{"VKLOG.DAT", "x"}}},
        replace_case{"with_the_scratch_file_of_an_earlier_run",
                     {{"PLAYER.DAT", "the old content"},
                      {"NEW.DAT", "the scratch file of an earlier run, longer than the new"}}}),
    test::case_name{});

enum class deleted_file { synced, changed_since_synced, made_since_the_directory_sync };

struct remove_case {
  const char* name;
  deleted_file kind;
};

void PrintTo(const remove_case& c, std::ostream* os) {
  *os << c.name;
}

class RemoveDurably : public testing::TestWithParam<remove_case> {};

TEST_P(RemoveDurably, OnceDoneAPowerCutLeavesTheFileGone) {
  const directory_state others{{"PLAYER.DAT", "players"}, {"VKLOG.DAT", "today"}};
  directory_state before = others;
  if (GetParam().kind != deleted_file::made_since_the_directory_sync)
    before["VKCHAL.DAT"] = "challenges";
  memory_file_system fs(before);
  if (GetParam().kind != deleted_file::synced) {
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs.open("VKCHAL.DAT",
                         GetParam().kind == deleted_file::changed_since_synced ? open_mode::update
                                                                               : open_mode::write,
                         &f));
    ASSERT_FALSE(f->write(as_bytes("CHALLENGES, more of them")));
    ASSERT_FALSE(f->close());
  }
  ASSERT_FALSE(remove_durably(fs, "VKCHAL.DAT"));
  EXPECT_EQ(fs.visible(), others);
  EXPECT_EQ(fs.after_power_cut(), std::vector{others});
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveDurably,
                         testing::Values(remove_case{"synced", deleted_file::synced},
                                         remove_case{"changed_since_synced",
                                                     deleted_file::changed_since_synced},
                                         remove_case{"made_since_the_directory_sync",
                                                     deleted_file::made_since_the_directory_sync}),
                         test::case_name{});

}  // namespace
}  // namespace vk::platform
