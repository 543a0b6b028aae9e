#include "platform/file_system.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "platform/case_blind_file_system.hpp"
#include "platform/replace.hpp"
#include "records.hpp"
#include "support/file_bytes.hpp"
#include "support/game_dir.hpp"

namespace vk::platform {
namespace {

class SystemFileSystem : public testing::Test {
 protected:
  test::scratch_directory dir;
  file_system& fs = dir.files();
};

using test::as_bytes;

TEST_F(SystemFileSystem, WriteProtectedFileCanOnlyBeRead) {
  dir.write("PLAYER.DAT", "old");
  dir.write("NEW.DAT", "new");
  dir.write_protect("PLAYER.DAT");
  std::unique_ptr<file> f;
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::update, &f), std::errc::permission_denied);
  EXPECT_FALSE(f);
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::write, &f), std::errc::permission_denied);
  EXPECT_EQ(fs.remove("PLAYER.DAT"), std::errc::permission_denied);
  EXPECT_EQ(fs.rename_replace("NEW.DAT", "PLAYER.DAT"), std::errc::permission_denied);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "old");
  EXPECT_EQ(dir.read("NEW.DAT"), "new");
  ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::read, &f));
  unsigned char buffer[8];
  EXPECT_EQ(f->read(buffer).got, 3u);
}

TEST_F(SystemFileSystem, MissingFilesAndDirectoriesDoNotOpen) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("TEMP.DAT")));
  std::unique_ptr<file> f;
  for (open_mode mode : {open_mode::read, open_mode::update, open_mode::write}) {
    EXPECT_TRUE(fs.open("TEMP.DAT", mode, &f));
    EXPECT_FALSE(f);
  }
  EXPECT_TRUE(fs.open("NONE.DAT", open_mode::read, &f));
  EXPECT_TRUE(fs.open("NONE.DAT", open_mode::update, &f));
  EXPECT_FALSE(dir.exists("NONE.DAT"));
  EXPECT_TRUE(fs.remove("NONE.DAT"));
}

TEST_F(SystemFileSystem, RenameNeverReplaces) {
  dir.write("VKLOG.DAT", "today");
  dir.write("VKYLOG.DAT", "yesterday");
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"), std::errc::file_exists);
  EXPECT_EQ(fs.rename_noreplace("VKLOG.DAT", "VKLOG.DAT"), std::errc::file_exists);
  EXPECT_EQ(dir.read("VKLOG.DAT"), "today");
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "yesterday");
  ASSERT_FALSE(fs.remove("VKYLOG.DAT"));
  EXPECT_FALSE(fs.rename_noreplace("VKLOG.DAT", "VKYLOG.DAT"));
  EXPECT_EQ(dir.read("VKYLOG.DAT"), "today");
  EXPECT_FALSE(dir.exists("VKLOG.DAT"));
}

TEST_F(SystemFileSystem, WriteEmptiesAndCreates) {
  dir.write("TEMP.DAT", "a longer old content");
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(as_bytes("new")));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("TEMP.DAT"), "new");
}

// The challenge withdrawal reads on after writing over a record in place: the buffer must
// never serve stale bytes or lose a write, whatever the record and buffer sizes.
TEST_F(SystemFileSystem, UpdateMixesReadsSeeksAndWritesCoherently) {
  std::string content;
  for (int i = 0; i < 3000; ++i) content += std::string(96, char('a' + i % 26));
  dir.write("VKCHAL.DAT", content);
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("VKCHAL.DAT", open_mode::update, &f));
  unsigned char rec[96];
  for (std::uint64_t k = 0; k < 3000; ++k) {
    ASSERT_EQ(f->read(rec).got, 96u);
    ASSERT_EQ(rec[0], 'a' + k % 26) << k;
    if (k % 7 == 0) {
      rec[86] = 0xFF;
      ASSERT_FALSE(f->seek(k * 96));
      ASSERT_FALSE(f->write(rec));
      content[std::size_t(k) * 96 + 86] = char(0xFF);
    }
  }
  EXPECT_EQ(f->read(rec).got, 0u);
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("VKCHAL.DAT"), content);
}

// The scratch file takes the place of the target, or, where the target is write-protected,
// both stay as they were.
TEST_F(SystemFileSystem, ReplaceWithScratchTakesThePlaceOfAWritableTargetOnly) {
  const struct {
    const char* name;
    bool protect;
    replace_step step;
    std::optional<std::string> target, scratch;  // afterwards; no scratch: it is gone
  } cases[] = {
      {"writable", false, replace_step::done, "new players", std::nullopt},
      {"write_protected", true, replace_step::erase_target, "old", "new players"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::scratch_directory here;
    file_system& files = here.files();
    here.write("PLAYER.DAT", "old");
    if (c.protect) here.write_protect("PLAYER.DAT");
    std::unique_ptr<file> f;
    ASSERT_FALSE(files.open("NEW.DAT", open_mode::write, &f));
    ASSERT_FALSE(f->write(as_bytes("new players")));
    EXPECT_EQ(replace_with_scratch(files, std::move(f), "NEW.DAT", "PLAYER.DAT", std::nullopt),
              c.step);
    EXPECT_EQ(here.read("PLAYER.DAT"), c.target);
    EXPECT_EQ(here.exists("NEW.DAT"), c.scratch.has_value());
    EXPECT_EQ(here.read("NEW.DAT"), c.scratch);
  }
}

}  // namespace
}  // namespace vk::platform

namespace vk::platform {
namespace {

// Random reads, writes and seeks of record-like sizes against a plain string as the model:
// what is read must always be what was last written, and so must the file at the end.
TEST_F(SystemFileSystem, BufferedFileAgreesWithAModelUnderRandomUse) {
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  std::string model;
  for (int i = 0; i < 200000; ++i) model.push_back(char(next(256)));
  dir.write("DATA.DAT", model);
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("DATA.DAT", open_mode::update, &f));
  std::size_t position = 0;
  // Around the size of a large transfer too, which bypasses the buffer.
  const std::size_t sizes[] = {1, 2, 96, 834, 4096, large_transfer - 1, large_transfer, 70000};
  for (int step = 0; step < 3000; ++step) {
    const std::size_t n = sizes[next(8)];
    switch (next(3)) {
      case 0: {
        std::vector<unsigned char> got(n);
        const read_result r = f->read(got);
        ASSERT_FALSE(r.error);
        const std::size_t expected =
            position >= model.size() ? 0 : std::min(n, model.size() - position);
        ASSERT_EQ(r.got, expected) << "step " << step;
        ASSERT_EQ(std::string(got.begin(), got.begin() + std::ptrdiff_t(r.got)),
                  model.substr(std::min<std::size_t>(position, model.size()), expected))
            << "step " << step;
        position += r.got;
        break;
      }
      case 1: {
        std::string data;
        for (std::size_t k = 0; k < n; ++k) data.push_back(char(next(256)));
        ASSERT_FALSE(f->write(as_bytes(data)));
        if (model.size() < position + n) model.resize(position + n);
        model.replace(position, n, data);
        position += n;
        break;
      }
      default:
        position = next(std::uint32_t(model.size()));
        ASSERT_FALSE(f->seek(position));
    }
    if (next(50) == 0) {
      ASSERT_FALSE(f->flush());
    }
  }
  ASSERT_FALSE(f->close());
  EXPECT_EQ(dir.read("DATA.DAT"), model);
}

}  // namespace
}  // namespace vk::platform

namespace vk::platform {
namespace {

#ifndef _WIN32
std::string target_of(const std::string& link) {
  char buffer[4096];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "" : std::string(buffer, std::size_t(n));
}
#endif

// Nothing but a regular file opens, and no open waits: a FIFO with no writer would hold a
// run for good, a device would feed it without end.
TEST_F(SystemFileSystem, OnlyRegularFilesOpenAndNoneWaits) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: FIFOs, and symbolic links, which Wine does not make";
#else
  ASSERT_EQ(::mkfifo(dir.file("VKGAME.DAT").c_str(), 0666), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("PLAYER.DAT").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("VKMSG.DAT").c_str(), 0777), 0);
  std::unique_ptr<file> f;
  for (open_mode mode : {open_mode::read, open_mode::update}) {
    EXPECT_EQ(fs.open("VKGAME.DAT", mode, &f), std::errc::not_supported);
    EXPECT_FALSE(f);
    EXPECT_TRUE(fs.open("PLAYER.DAT", mode, &f));
    EXPECT_EQ(fs.open("VKMSG.DAT", mode, &f), std::errc::is_a_directory);
  }
  EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::read, &f), std::errc::not_supported);
#endif
}

// A link may be read through where it leads to a regular file, but a data file is never
// updated through one.
TEST_F(SystemFileSystem, LinksAreReadThroughButNeverUpdatedThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: symbolic links, which Wine does not make";
#else
  test::scratch_directory outside;
  outside.write("victim", "not the game's");
  ASSERT_EQ(::symlink(outside.file("victim").c_str(), dir.file("VKGAME.DAT").c_str()), 0);
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("VKGAME.DAT", open_mode::read, &f));
  EXPECT_TRUE(fs.open("VKGAME.DAT", open_mode::update, &f));
  EXPECT_FALSE(f);

  dir.write("NEW.DAT", "new");
  EXPECT_EQ(fs.rename_replace("NEW.DAT", "VKGAME.DAT"), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(target_of(dir.file("VKGAME.DAT")), outside.file("victim"));
  EXPECT_EQ(outside.read("victim"), "not the game's");

  file_status st;
  ASSERT_FALSE(fs.status("VKGAME.DAT", &st));
  EXPECT_EQ(st.kind, file_kind::link);
#endif
}

// Whatever has a scratch file's name beforehand, a link to a file elsewhere or another name
// of a file elsewhere, the scratch file is a new file of its own and nothing outside the
// directory changes.
TEST_F(SystemFileSystem, AScratchFileIsAlwaysANewFileOfItsOwn) {
  test::scratch_directory outside;
  struct planted {
    const char* name;
    void (*plant)(const std::filesystem::path& target, const std::filesystem::path& link);
  };
  const planted kinds[] = {
#ifndef _WIN32
      // Wine makes no symbolic links.
      planted{"symbolic",
              [](const std::filesystem::path& target, const std::filesystem::path& link) {
                std::filesystem::create_symlink(target, link);
              }},
#endif
      planted{"hard", [](const std::filesystem::path& target, const std::filesystem::path& link) {
                std::filesystem::create_hard_link(target, link);
              }}};
  for (const planted& p : kinds) {
    SCOPED_TRACE(p.name);
    outside.write("victim", "not the game's");
    ASSERT_NO_THROW(p.plant(outside.file("victim"), dir.file("NEW.DAT")));
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
    ASSERT_FALSE(f->write(as_bytes("players")));
    ASSERT_FALSE(f->close());
    EXPECT_EQ(dir.read("NEW.DAT"), "players");
    EXPECT_EQ(outside.read("victim"), "not the game's");
    ASSERT_TRUE(std::filesystem::remove(dir.file("NEW.DAT")));
  }
}

// A dangling link under a scratch file's name makes no file where it leads.
TEST_F(SystemFileSystem, AScratchFileOverADanglingLinkIsANewFileOfItsOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: symbolic links, which Wine does not make";
#else
  test::scratch_directory outside;
  ASSERT_EQ(::symlink(outside.file("nothing").c_str(), dir.file("TEMP.DAT").c_str()), 0);
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->close());
  EXPECT_FALSE(outside.exists("nothing"));
  EXPECT_EQ(dir.read("TEMP.DAT"), "");
#endif
}

// The umask decides the mode of a new file, but our own scratch file stays ours to write and
// to put in place, whatever the umask.
TEST_F(SystemFileSystem, AnyUmaskLeavesTheScratchFileUsable) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: umask";
#else
  dir.write("PLAYER.DAT", "old");
  const mode_t saved = ::umask(0777);
  std::unique_ptr<file> f;
  const std::error_code opened = fs.open("NEW.DAT", open_mode::write, &f);
  ::umask(saved);
  ASSERT_FALSE(opened);
  ASSERT_FALSE(f->write(as_bytes("new")));
  EXPECT_EQ(replace_with_scratch(fs, std::move(f), "NEW.DAT", "PLAYER.DAT", std::nullopt),
            replace_step::done);
  EXPECT_EQ(dir.read("PLAYER.DAT"), "new");
#endif
}

// The new file is the game's as the old one was: after a run as root the game can still
// write it.
TEST_F(SystemFileSystem, TheReplacementKeepsTheOwnerAndTheMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: owner, group and mode bits";
#else
  dir.write("PLAYER.DAT", "old");
  ASSERT_EQ(::chmod(dir.file("PLAYER.DAT").c_str(), 0660), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir.file("PLAYER.DAT").c_str(), 65534, 65534), 0);
  }
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::update, &f));
  file_status read_as;
  ASSERT_FALSE(f->status(&read_as));
  f.reset();
  ASSERT_FALSE(fs.open("NEW.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(as_bytes("new")));
  ASSERT_EQ(replace_with_scratch(fs, std::move(f), "NEW.DAT", "PLAYER.DAT", read_as),
            replace_step::done);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("PLAYER.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(dir.read("PLAYER.DAT"), "new");
#endif
}

// What the game wrote after the file was read is never replaced by a copy made before.
TEST_F(SystemFileSystem, AFileChangedSinceItWasReadKeepsItsPlace) {
  dir.write("VKMSG.DAT", "a message");
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("VKMSG.DAT", open_mode::update, &f));
  file_status read_as;
  ASSERT_FALSE(f->status(&read_as));
  f.reset();
  dir.write("VKMSG.DAT", "a message and one more");
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &f));
  ASSERT_FALSE(f->write(as_bytes("aged")));
  EXPECT_EQ(replace_with_scratch(fs, std::move(f), "TEMP.DAT", "VKMSG.DAT", read_as),
            replace_step::changed_meanwhile);
  EXPECT_EQ(dir.read("VKMSG.DAT"), "a message and one more");
  EXPECT_FALSE(dir.exists("TEMP.DAT"));
}

// Two runs in one directory: the second waits for the first and, past its patience, fails
// rather than run alongside it. The lock goes with the file system that took it.
TEST_F(SystemFileSystem, OneRunAtATimeHoldsTheDirectoryLock) {
  std::unique_ptr<file_system> first, second;
  ASSERT_FALSE(open_directory(dir.path(), &first));
  ASSERT_FALSE(open_directory(dir.path(), &second));
  ASSERT_FALSE(first->lock(std::chrono::milliseconds(0)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second->lock(std::chrono::milliseconds(200)),
            std::errc::resource_unavailable_try_again);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  std::thread first_ends([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.reset();
  });
  EXPECT_FALSE(second->lock(std::chrono::seconds(10)));
  first_ends.join();
}

}  // namespace
}  // namespace vk::platform

namespace vk::platform {
namespace {

// The emulators keep the home platform's read-only attribute in the owner's write bit: a file
// the game sees as read-only is write-protected whatever the other bits say, and the reason
// reads as such.
TEST_F(SystemFileSystem, AFileWithoutItsOwnersWriteBitIsWriteProtected) {
  namespace stdfs = std::filesystem;
  const auto set_mode = [this](unsigned mode) {
    stdfs::permissions(dir.file("PLAYER.DAT"), stdfs::perms(mode), stdfs::perm_options::replace);
  };
  for (const unsigned mode : {0464u, 0466u, 0444u}) {
    SCOPED_TRACE(mode);
    dir.write("PLAYER.DAT", "players");
    ASSERT_NO_THROW(set_mode(mode));
    std::unique_ptr<file> f;
    const std::error_code e = fs.open("PLAYER.DAT", open_mode::update, &f);
    EXPECT_EQ(e, std::errc::permission_denied);
    EXPECT_EQ(e.message(), "write-protected");
    EXPECT_EQ(fs.remove("PLAYER.DAT"), std::errc::permission_denied);
    EXPECT_EQ(fs.open("PLAYER.DAT", open_mode::write, &f), std::errc::permission_denied);
    EXPECT_EQ(dir.read("PLAYER.DAT"), "players");
    ASSERT_NO_THROW(set_mode(0644));
  }
  ASSERT_NO_THROW(set_mode(0600));
  std::unique_ptr<file> f;
  EXPECT_FALSE(fs.open("PLAYER.DAT", open_mode::update, &f));
}

// A run inside another on the same file system (vkdata night runs VKMAINT and VKBULL so)
// takes the lock it already holds at once, and the lock stays held against other runs.
TEST_F(SystemFileSystem, TheLockIsTakenAgainAtOnceByTheFileSystemThatHoldsIt) {
  std::unique_ptr<file_system> holder, other;
  ASSERT_FALSE(open_directory(dir.path(), &holder));
  ASSERT_FALSE(open_directory(dir.path(), &other));
  ASSERT_FALSE(holder->lock(std::chrono::milliseconds(0)));
  EXPECT_FALSE(holder->lock(std::chrono::milliseconds(0)));
  EXPECT_FALSE(case_blind_file_system(*holder, {}).lock(std::chrono::milliseconds(0)));
  EXPECT_EQ(other->lock(std::chrono::milliseconds(0)), std::errc::resource_unavailable_try_again);
}

// Positions are 64 bits on every system, 32-bit ones included: a sparse PLAYER.DAT whose
// records lie past 2 GiB and past 4 GiB is written, read back and rewritten in place.
TEST_F(SystemFileSystem, RecordsBeyondTwoAndFourGibibytesAreReadAndRewritten) {
  const std::uint64_t size = player::size;
  const std::uint64_t past_2g = (std::uint64_t{1} << 31) / size + 1,
                      past_4g = (std::uint64_t{1} << 32) / size + 1;
  const std::uint64_t length = (past_4g + 1) * size;
  {
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::write, &f));
    for (const std::uint64_t k : {past_2g, past_4g}) {
      const player pc = test::patterned<player>(unsigned(k));
      ASSERT_FALSE(f->seek(k * size));
      if (const std::error_code e = f->write(pc.bytes)) {
        if (e == std::errc::file_too_large) GTEST_SKIP() << "this file system holds no 4 GiB file";
        FAIL() << e.message();
      }
    }
    ASSERT_FALSE(f->close());
  }
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("PLAYER.DAT", open_mode::update, &f));
  file_status st;
  ASSERT_FALSE(f->status(&st));
  EXPECT_EQ(st.size, length);
  for (const std::uint64_t k : {past_2g, past_4g}) {
    SCOPED_TRACE(k);
    player pc;
    ASSERT_FALSE(f->seek(k * size));
    ASSERT_EQ(f->read(pc.bytes).got, size);
    EXPECT_EQ(pc.bytes, test::patterned<player>(unsigned(k)).bytes);
    pc.set(player_fields::number, std::int32_t(k));
    ASSERT_FALSE(f->seek(k * size));
    ASSERT_FALSE(f->write(pc.bytes));
  }
  // The record before the first is a hole: zeros.
  player hole;
  ASSERT_FALSE(f->seek((past_2g - 1) * size));
  ASSERT_EQ(f->read(hole.bytes).got, size);
  EXPECT_EQ(hole.bytes, player{}.bytes);
  ASSERT_FALSE(f->close());

  // What reached the file, read past the platform layer.
  std::ifstream on_disk_file(dir.file("PLAYER.DAT"), std::ios::binary);
  ASSERT_TRUE(on_disk_file);
  for (const std::uint64_t k : {past_2g, past_4g}) {
    player expected = test::patterned<player>(unsigned(k)), on_disk;
    expected.set(player_fields::number, std::int32_t(k));
    ASSERT_TRUE(on_disk_file.seekg(std::streamoff(k * size)));
    ASSERT_TRUE(
        on_disk_file.read(reinterpret_cast<char*>(on_disk.bytes.data()), std::streamsize(size)));
    EXPECT_EQ(on_disk.bytes, expected.bytes) << k;
  }
  EXPECT_EQ(std::uint64_t(std::filesystem::file_size(dir.file("PLAYER.DAT"))), length);
}

}  // namespace
}  // namespace vk::platform
