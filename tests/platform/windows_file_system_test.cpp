// The Windows file system's own rules: the read-only attribute is write protection, the game's
// open file keeps ours out, the directory stays where it is and its lock is held by a handle.
#include "platform/windows_headers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/errors.hpp"
#include "platform/file_system.hpp"
#include "platform/replace.hpp"
#include "support/file_bytes.hpp"
#include "support/game_dir.hpp"

namespace vk::platform {
namespace {

using test::scratch_directory;

std::wstring wide_path(const scratch_directory& dir, const std::string& name) {
  return std::filesystem::path(dir.file(name)).wstring();
}

DWORD attributes_of(const scratch_directory& dir, const std::string& name) {
  return ::GetFileAttributesW(wide_path(dir, name).c_str());
}

void set_read_only(const scratch_directory& dir, const std::string& name) {
  ASSERT_TRUE(::SetFileAttributesW(wide_path(dir, name).c_str(), FILE_ATTRIBUTE_READONLY));
}

// A handle as the game holds one: open for reading and writing, others may read and write.
struct game_handle {
  HANDLE h;
  game_handle(const scratch_directory& dir, const std::string& name, DWORD access)
      : h(::CreateFileW(wide_path(dir, name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~game_handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  game_handle(const game_handle&) = delete;
  game_handle& operator=(const game_handle&) = delete;
};

TEST(WindowsFileSystem, TheReadOnlyAttributeIsWriteProtection) {
  const scratch_directory dir;
  dir.write("VKBET.DAT", "old");
  dir.write("NEW.DAT", "new");
  set_read_only(dir, "VKBET.DAT");
  file_system& fs = dir.files();

  std::unique_ptr<file> f;
  EXPECT_FALSE(fs.open("VKBET.DAT", open_mode::read, &f));
  f.reset();
  file_status s;
  ASSERT_FALSE(fs.status("VKBET.DAT", &s));
  EXPECT_EQ(s.mode & 0200, 0u);
  // Neither written, emptied, deleted nor replaced, and the attribute stays.
  EXPECT_EQ(fs.open("VKBET.DAT", open_mode::update, &f), refusal::write_protected);
  EXPECT_EQ(fs.open("VKBET.DAT", open_mode::write, &f), refusal::write_protected);
  EXPECT_EQ(fs.remove("VKBET.DAT"), refusal::write_protected);
  EXPECT_EQ(fs.rename_replace("NEW.DAT", "VKBET.DAT"), refusal::write_protected);
  EXPECT_EQ(dir.read("VKBET.DAT"), "old");
  EXPECT_EQ(dir.read("NEW.DAT"), "new");
  EXPECT_NE(attributes_of(dir, "VKBET.DAT") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(WindowsFileSystem, TheModesWriteBitIsTheReadOnlyAttribute) {
  const scratch_directory dir;
  file_system& fs = dir.files();
  std::unique_ptr<file> f;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &f));
  file_status made;
  ASSERT_FALSE(f->status(&made));
  EXPECT_EQ(made.mode, 0666u);
  EXPECT_EQ(made.kind, file_kind::regular);
  file_status like = made;
  like.mode = 0444;
  ASSERT_FALSE(f->take_owner_and_mode(like));
  ASSERT_FALSE(f->close());
  EXPECT_NE(attributes_of(dir, "TEMP.DAT") & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::read, &f));
  like.mode = 0666;
  // Only the file's own handle changes it back, and only when opened to write.
  EXPECT_EQ(fs.open("TEMP.DAT", open_mode::update, &f), refusal::write_protected);
}

TEST(WindowsFileSystem, AFileTheGameHoldsOpenForWritingKeepsOursOut) {
  const scratch_directory dir;
  dir.write("VKMSG.DAT", "messages");
  file_system& fs = dir.files();
  std::unique_ptr<file> f;
  {
    const game_handle game(dir, "VKMSG.DAT", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(game.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fs.open("VKMSG.DAT", open_mode::read, &f), std::errc::device_or_resource_busy);
    EXPECT_EQ(fs.open("VKMSG.DAT", open_mode::update, &f), std::errc::device_or_resource_busy);
    EXPECT_FALSE(f);
  }
  // And the other way round: while we hold it, the game cannot write it, but may read it.
  ASSERT_FALSE(fs.open("VKMSG.DAT", open_mode::update, &f));
  {
    const game_handle writer(dir, "VKMSG.DAT", GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(writer.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  }
  ASSERT_FALSE(fs.open("VKMSG.DAT", open_mode::read, &f));
}

// Windows puts no file in the place of one that another program holds open: the rename
// fails, the file in use its cause, and the file the program reads stays whole.
TEST(WindowsFileSystem, AFileAnotherProgramHoldsOpenKeepsItsPlace) {
  const scratch_directory dir;
  dir.write("VKWIN.DAT", "old");
  file_system& fs = dir.files();
  const game_handle game(dir, "VKWIN.DAT", GENERIC_READ);
  ASSERT_NE(game.h, INVALID_HANDLE_VALUE);
  std::unique_ptr<file> scratch;
  ASSERT_FALSE(fs.open("TEMP.DAT", open_mode::write, &scratch));
  ASSERT_FALSE(scratch->write(test::as_bytes("new")));
  std::error_code why;
  EXPECT_EQ(
      replace_with_scratch(fs, std::move(scratch), "TEMP.DAT", "VKWIN.DAT", std::nullopt, &why),
      replace_step::rename);
  EXPECT_EQ(why, std::errc::device_or_resource_busy) << why.message();
  EXPECT_EQ(dir.read("VKWIN.DAT"), "old");
  EXPECT_EQ(dir.read("TEMP.DAT"), "new");
}

TEST(WindowsFileSystem, TheDirectoryStaysWhereItIsWhileItsFileSystemLives) {
  const scratch_directory parent;
  const std::filesystem::path game = std::filesystem::path(parent.path()) / "GAME";
  const std::filesystem::path moved = std::filesystem::path(parent.path()) / "MOVED";
  std::filesystem::create_directory(game);
  {
    std::unique_ptr<file_system> fs;
    ASSERT_FALSE(open_directory(game.string(), &fs));
    EXPECT_FALSE(::MoveFileExW(game.wstring().c_str(), moved.wstring().c_str(), 0));
    std::unique_ptr<file> f;
    ASSERT_FALSE(fs->open("PLAYER.DAT", open_mode::write, &f));
    ASSERT_FALSE(f->close());
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(game / "PLAYER.DAT"));
}

TEST(WindowsFileSystem, TheLockIsHeldUntilItsFileSystemGoes) {
  const scratch_directory dir;
  std::unique_ptr<file_system> first, second;
  ASSERT_FALSE(open_directory(dir.path(), &first));
  ASSERT_FALSE(open_directory(dir.path(), &second));
  ASSERT_FALSE(first->lock(std::chrono::milliseconds(0)));
  EXPECT_EQ(second->lock(std::chrono::milliseconds(100)),
            std::errc::resource_unavailable_try_again);
  first.reset();
  EXPECT_FALSE(second->lock(std::chrono::milliseconds(1000)));
}

TEST(WindowsFileSystem, NamesNeverLeadOutOfTheDirectoryOrIntoAStream) {
  const scratch_directory dir;
  file_system& fs = dir.files();
  std::unique_ptr<file> f;
  for (const std::string name :
       {"..\\PLAYER.DAT", "sub\\PLAYER.DAT", "C:PLAYER.DAT", "PLAYER.DAT:hidden", "..", ".", ""})
    EXPECT_EQ(fs.open(name, open_mode::write, &f), std::errc::invalid_argument) << name;
}

TEST(WindowsFileSystem, NamesOutsideAsciiAreListedAsTheyWereMade) {
  const scratch_directory dir;
  file_system& fs = dir.files();
  std::unique_ptr<file> f;
  const std::string name = "\xC3\x84RGER.DAT";  // Ä in UTF-8
  ASSERT_FALSE(fs.open(name, open_mode::write, &f));
  ASSERT_FALSE(f->close());
  std::vector<std::string> names;
  ASSERT_FALSE(fs.list(&names));
  EXPECT_EQ(names, std::vector<std::string>{name});
  EXPECT_FALSE(fs.sync_directory());
}

}  // namespace
}  // namespace vk::platform
