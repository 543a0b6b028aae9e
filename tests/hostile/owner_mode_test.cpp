// What a replaced file keeps: its owner, group and permission bits, whoever runs the programs
// and whatever their umask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "hostile/hostile_game.hpp"

namespace vk::test {
namespace {

const std::vector<std::string> bulletins{"VKBULL.ANS", "VKBULL.MSG"};

struct owner_mode {
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool operator==(const owner_mode&) const = default;
};

std::ostream& operator<<(std::ostream& os, const owner_mode& o) {
  return os << o.owner << ":" << o.group << " " << std::oct << o.mode << std::dec;
}

owner_mode owner_mode_of(const scratch_directory& dir, const std::string& name) {
  const struct stat st = entry_of(dir, name);
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

TEST(OwnerAndMode, AsRootEveryReplacedFileKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the files to nobody needs root";
  scratch_directory dir;
  write_game(dir);
  dir.write("VKBULL.ANS", "last night's ranking\r\n");
  dir.write("VKBULL.MSG", "last night's plain ranking\r\n");
  const owner_mode nobody{65534, 65534, 0660};
  for (const auto& [name, content] : dir.snapshot()) {
    ASSERT_EQ(::chown(dir.file(name).c_str(), nobody.owner, nobody.group), 0);
    ASSERT_EQ(::chmod(dir.file(name).c_str(), nobody.mode), 0);
  }
  const auto before = dir.snapshot();

  EXPECT_EQ(run_in(VKMAINT_PATH, dir).status, 0);
  EXPECT_EQ(run_in(VKBULL_PATH, dir).status, 0);
  std::vector<std::string> replaced = game_data_files;
  replaced.insert(replaced.end(), bulletins.begin(), bulletins.end());
  replaced.push_back("VKYLOG.DAT");
  const std::vector<std::string> changed = changed_names(before, dir.snapshot());
  for (const std::string& name : replaced) {
    EXPECT_TRUE(std::count(changed.begin(), changed.end(), name)) << name << " not replaced";
    EXPECT_EQ(owner_mode_of(dir, name), nobody) << name;
  }
}

TEST(OwnerAndMode, BulletinMadeWhereNoneWasIsTheRunnersWithTheDefaultMode) {
  scratch_directory dir;
  write_game(dir);
  EXPECT_EQ(run_in(VKBULL_PATH, dir).status, 0);
  for (const std::string& name : bulletins)
    EXPECT_EQ(owner_mode_of(dir, name), (owner_mode{::geteuid(), ::getegid(), 0644})) << name;
}

TEST(OwnerAndMode, UmaskThatAllowsNothingNeitherStopsARunNorChangesAMode) {
  scratch_directory dir;
  write_game(dir);
  dir.write("VKBULL.ANS", "last night's ranking\r\n");
  dir.write("VKBULL.MSG", "last night's plain ranking\r\n");
  ASSERT_EQ(::chmod(dir.file("VKWIN.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.file("PLAYER.DAT").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(dir.file("VKBULL.MSG").c_str(), 0664), 0);
  std::map<std::string, mode_t> modes;
  for (const auto& [name, content] : dir.snapshot()) modes[name] = owner_mode_of(dir, name).mode;
  modes["VKYLOG.DAT"] = modes["VKLOG.DAT"];

  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    dir.write("VKLOG.DAT", "the log of day " + std::to_string(night) + "\r\n");
    const auto before = dir.snapshot();
    const run_outcome maint = run_in(VKMAINT_PATH, dir, {}, false, 0777);
    EXPECT_EQ(maint.status, 0);
    EXPECT_EQ(maint.out, "");
    const run_outcome bull = run_in(VKBULL_PATH, dir, {}, false, 0777);
    EXPECT_EQ(bull.status, 0);
    EXPECT_EQ(bull.out, "");
    const std::vector<std::string> changed = changed_names(before, dir.snapshot());
    for (const std::string& name : game_data_files)
      EXPECT_TRUE(std::count(changed.begin(), changed.end(), name)) << name << " not replaced";
    std::vector<std::string> kept = game_data_files;
    kept.insert(kept.end(), {"VKBULL.ANS", "VKBULL.MSG", "VKYLOG.DAT"});
    for (const std::string& name : kept)
      EXPECT_EQ(owner_mode_of(dir, name).mode, modes[name]) << name;
  }
}

TEST(OwnerAndMode, BulletinMadeUnderAUmaskThatAllowsNothingIsReplacedTheNextNight) {
  scratch_directory dir;
  write_game(dir);
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    const run_outcome bull = run_in(VKBULL_PATH, dir, {}, false, 0777);
    EXPECT_EQ(bull.status, 0);
    EXPECT_EQ(bull.out, "");
    for (const std::string& name : bulletins) {
      const mode_t mode = owner_mode_of(dir, name).mode;
      EXPECT_EQ(mode & 0600, 0600u) << name << " is " << std::oct << mode;
    }
  }
}

}  // namespace
}  // namespace vk::test
