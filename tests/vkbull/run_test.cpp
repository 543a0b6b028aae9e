// How a run of VKBULL ends when a file fails it: the one line, the status, and what becomes
// of each bulletin.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/file_system.hpp"
#include "support/game_dir.hpp"
#include "vkbull/bulletin_files.hpp"
#include "vkbull/vkbull.hpp"

namespace vk::bull {
namespace {

using expect::padded;
using expect::player_of;

const std::string old_ans = "the bulletin of the night before\r\n";
const std::string old_msg = "the plain bulletin of the night before\r\n";

// A game directory with two players and last night's bulletins.
void prepare(const test::scratch_directory& dir) {
  dir.write("PLAYER.DAT", test::file_of(std::vector{player_of("Alice", 1, 7, 950, 12),
                                                    player_of("Bertram", 3, 5, 880, 3)}));
  dir.write("VKBULL.ANS", old_ans);
  dir.write("VKBULL.MSG", old_msg);
}

const std::string new_ans =
    expect::ans_file({{"  1", padded("Alice", 42), "Warrior", "  7  ", "   950", "   12"},
                      {"  2", padded("Bertram", 42), "Wizard ", "  5  ", "   880", "    3"}});

TEST(BulletinRun, WithoutPlayerFileNothingIsWritten) {
  test::scratch_directory dir;
  dir.write("VKBULL.ANS", old_ans);
  dir.write("VKBULL.MSG", old_msg);
  const auto before = dir.snapshot();
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "No players to process for bulletin.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.snapshot(), before);

  test::scratch_directory empty;
  EXPECT_EQ(test::run_vkbull(empty).status, 0);
  EXPECT_TRUE(empty.snapshot().empty());
}

TEST(BulletinRun, AWriteProtectedAnsiBulletinStopsTheRunBeforeEitherBulletin) {
  test::scratch_directory dir;
  prepare(dir);
  dir.write_protect("VKBULL.ANS");
  const auto before = dir.snapshot();
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "Error: Unable to open VKBULL.ANS file!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
}

TEST(BulletinRun, AWriteProtectedPlainBulletinFailsTheRunAfterACompleteAnsiBulletin) {
  test::scratch_directory dir;
  prepare(dir);
  dir.write_protect("VKBULL.MSG");
  const test::program_result r = test::run_vkbull(dir);
  EXPECT_EQ(r.output, "Error: Unable to open VKBULL.MSG file!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("VKBULL.ANS"), new_ans);
  EXPECT_EQ(dir.read("VKBULL.MSG"), old_msg);
}

// A file system that fails one kind of operation on one file, with an I/O error.
enum class fault { read_after_first, write, close };

class faulty_file final : public platform::file {
 public:
  faulty_file(std::unique_ptr<platform::file> inner, fault f)
      : inner_(std::move(inner)), fault_(f) {}
  platform::read_result read(std::span<unsigned char> buffer) override {
    if (fault_ == fault::read_after_first && reads_++ > 0) return {0, io_error()};
    return inner_->read(buffer);
  }
  std::error_code write(std::span<const unsigned char> buffer) override {
    return fault_ == fault::write ? io_error() : inner_->write(buffer);
  }
  std::error_code seek(std::uint64_t offset) override { return inner_->seek(offset); }
  std::error_code flush() override { return inner_->flush(); }
  std::error_code sync() override { return inner_->sync(); }
  std::error_code close() override {
    const std::error_code e = inner_->close();
    return fault_ == fault::close ? io_error() : e;
  }

 private:
  static std::error_code io_error() { return std::make_error_code(std::errc::io_error); }
  std::unique_ptr<platform::file> inner_;
  fault fault_;
  int reads_ = 0;
};

class faulty_file_system final : public platform::file_system {
 public:
  faulty_file_system(std::string name, fault f) : name_(std::move(name)), fault_(f) {}
  std::error_code open(const std::string& name, platform::open_mode mode,
                       std::unique_ptr<platform::file>* result) override {
    const std::error_code e = inner_.open(name, mode, result);
    if (!e && name == name_) *result = std::make_unique<faulty_file>(std::move(*result), fault_);
    return e;
  }
  std::error_code remove(const std::string& name) override { return inner_.remove(name); }
  std::error_code rename_noreplace(const std::string& from, const std::string& to) override {
    return inner_.rename_noreplace(from, to);
  }
  std::error_code rename_replace(const std::string& from, const std::string& to) override {
    return inner_.rename_replace(from, to);
  }
  std::error_code sync_directory() override { return inner_.sync_directory(); }

 private:
  platform::file_system& inner_ = platform::system_file_system();
  std::string name_;
  fault fault_;
};

struct fault_case {
  const char* name;
  const char* file;
  fault kind;
  const char* message;
  const std::string* ans;  // what VKBULL.ANS holds afterwards, when that is known
  bool msg_as_before;      // VKBULL.MSG was never opened
};

void PrintTo(const fault_case& c, std::ostream* os) {
  *os << c.name;
}

class BulletinFault : public testing::TestWithParam<fault_case> {};

// No failure is reported as success, and a bulletin that could not be written whole is
// named in the one line.
TEST_P(BulletinFault, EndsTheRunWithItsLineAndStatusOne) {
  const fault_case& c = GetParam();
  test::scratch_directory dir;
  prepare(dir);
  faulty_file_system fs(c.file, c.kind);
  std::ostringstream out;
  int status;
  {
    test::inside_directory inside(dir);
    status = run_bulletin(fs, out);
  }
  EXPECT_EQ(out.str(), c.message);
  EXPECT_EQ(status, 1);
  if (c.ans) {
    EXPECT_EQ(dir.read("VKBULL.ANS"), *c.ans);
  }
  if (c.msg_as_before) {
    EXPECT_EQ(dir.read("VKBULL.MSG"), old_msg);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BulletinFault,
    testing::Values(fault_case{"player_file_read", "PLAYER.DAT", fault::read_after_first,
                               "Error: Unable to read PLAYER.DAT file!\n", &old_ans, true},
                    fault_case{"ansi_write", "VKBULL.ANS", fault::write,
                               "Error: Unable to write VKBULL.ANS file!\n", nullptr, true},
                    fault_case{"ansi_close", "VKBULL.ANS", fault::close,
                               "Error: Unable to write VKBULL.ANS file!\n", nullptr, true},
                    fault_case{"plain_write", "VKBULL.MSG", fault::write,
                               "Error: Unable to write VKBULL.MSG file!\n", &new_ans, false},
                    fault_case{"plain_close", "VKBULL.MSG", fault::close,
                               "Error: Unable to write VKBULL.MSG file!\n", &new_ans, false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace vk::bull
