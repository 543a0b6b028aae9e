// The copy-on-write view of a real directory: each change answers as the directory itself
// answers it, is seen through the view, and never reaches the directory.
#include "commands/overlay_file_system.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "support/file_bytes.hpp"
#include "support/game_dir.hpp"

namespace vk::platform {
namespace {

using test::scratch_directory;

using test::as_bytes;
using test::content_of;

// A directory with a file of each kind: plain, write-protected, a link to a file elsewhere
// (not under Wine, which makes no symbolic links).
void fill(const scratch_directory& dir, [[maybe_unused]] const scratch_directory& elsewhere) {
  dir.write("plain", "plain bytes");
  dir.write("protected", "protected bytes");
  dir.write_protect("protected");
#ifndef _WIN32
  ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), dir.file("link").c_str()), 0);
#endif
}

std::vector<std::string> names_in(file_system& fs) {
  std::vector<std::string> names;
  EXPECT_FALSE(fs.list(&names));
  std::sort(names.begin(), names.end());
  return names;
}

struct change {
  const char* name;
  std::function<std::error_code(file_system&, const std::string&)> make;
};

std::error_code open_as(file_system& fs, const std::string& name, open_mode mode) {
  std::unique_ptr<file> f;
  std::error_code e = fs.open(name, mode, &f);
  if (!e && mode != open_mode::read) e = f->write(as_bytes("changed"));
  if (!e) e = f->close();
  return e;
}

const change changes[] = {
    {"open_update",
     [](file_system& fs, const std::string& n) { return open_as(fs, n, open_mode::update); }},
    {"open_write",
     [](file_system& fs, const std::string& n) { return open_as(fs, n, open_mode::write); }},
    {"remove", [](file_system& fs, const std::string& n) { return fs.remove(n); }},
    {"replaced_by_plain",
     [](file_system& fs, const std::string& n) { return fs.rename_replace("plain", n); }},
    {"renamed_onto_new",
     [](file_system& fs, const std::string& n) { return fs.rename_noreplace(n, "new"); }},
    {"plain_renamed_onto",
     [](file_system& fs, const std::string& n) { return fs.rename_noreplace("plain", n); }},
};
const char* const targets[] = {"plain", "protected",
#ifndef _WIN32
                               "link",
#endif
                               "missing"};

// Every change to every kind of entry: the view answers as the directory does, shows what the
// directory then holds, and leaves the directory as it was.
TEST(OverlayFileSystem, EachChangeAnswersAsTheDirectoryAndStaysInMemory) {
  for (const change& c : changes) {
    for (const std::string target : targets) {
      SCOPED_TRACE(std::string(c.name) + " " + target);
      scratch_directory real, viewed, elsewhere;
      elsewhere.write("target", "bytes elsewhere");
      fill(real, elsewhere);
      fill(viewed, elsewhere);
      const auto untouched = viewed.snapshot();
      std::unique_ptr<file_system> directory;
      ASSERT_FALSE(open_directory(viewed.path(), &directory));
      memory::overlay_file_system view(std::move(directory));

      const std::error_code expected = c.make(real.files(), target);
      EXPECT_EQ(c.make(view, target), expected) << expected.message();
      EXPECT_EQ(names_in(view), names_in(real.files()));
      for (const std::string& name : names_in(real.files())) {
        EXPECT_EQ(content_of(view, name), content_of(real.files(), name)) << name;
        file_status in_view, in_real;
        EXPECT_FALSE(view.status(name, &in_view));
        EXPECT_FALSE(real.files().status(name, &in_real));
        // A link that is moved becomes a copy of what it leads to.
        if (!(std::string_view(c.name) == "renamed_onto_new" && target == "link")) {
          EXPECT_EQ(in_view.kind, in_real.kind) << name;
        }
#ifdef _WIN32
        // Windows tells the read-only attribute alone (0444 or 0666), where a file new in
        // memory has the mode a POSIX umask of 022 gives.
        EXPECT_EQ(in_view.mode & 0200, in_real.mode & 0200) << name;
#else
        EXPECT_EQ(in_view.mode, in_real.mode) << name;
#endif
      }
      EXPECT_EQ(viewed.snapshot(), untouched);
    }
  }
}

// Takes the bytes of a file in the view's place, and tells how many came, where.
class counting_sink final : public memory::sink {
 public:
  std::error_code write(std::uint64_t offset, std::span<const unsigned char> bytes) override {
    writes += std::to_string(offset) + "+" + std::to_string(bytes.size()) + " ";
    return {};
  }
  std::string writes;
};

// A renamed file of the directory is read from there under its new name, no copy made until
// it is changed; a file a sink takes keeps its size, and moves and goes as any other.
TEST(OverlayFileSystem, ARenamedFileStaysInTheDirectoryAndASinkKeepsOnlyTheSize) {
  scratch_directory dir;
  dir.write("today", "today's log");
  dir.write("yesterday", "yesterday's log");
  dir.write("data", "old data");
  const auto untouched = dir.snapshot();
  std::unique_ptr<file_system> directory;
  ASSERT_FALSE(open_directory(dir.path(), &directory));
  counting_sink* made = nullptr;
  memory::overlay_file_system view(std::move(directory),
                                   [&](const std::string& name) -> std::unique_ptr<memory::sink> {
                                     if (name != "scratch") return nullptr;
                                     auto sink = std::make_unique<counting_sink>();
                                     made = sink.get();
                                     return sink;
                                   });

  ASSERT_FALSE(view.remove("yesterday"));
  ASSERT_FALSE(view.rename_noreplace("today", "yesterday"));
  EXPECT_EQ(content_of(view, "yesterday"), "today's log");
  EXPECT_EQ(names_in(view), (std::vector<std::string>{"data", "yesterday"}));
  std::unique_ptr<file> f;
  ASSERT_FALSE(view.open("yesterday", open_mode::update, &f));
  ASSERT_FALSE(f->write(as_bytes("TODAY")));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(content_of(view, "yesterday"), "TODAY's log");

  ASSERT_FALSE(view.open("scratch", open_mode::write, &f));
  ASSERT_NE(made, nullptr);
  ASSERT_FALSE(f->write(as_bytes("new ")));
  ASSERT_FALSE(f->write(as_bytes("data")));
  ASSERT_FALSE(f->close());
  EXPECT_EQ(made->writes, "0+4 4+4 ");
  ASSERT_FALSE(view.rename_replace("scratch", "data"));
  EXPECT_EQ(view.sink_of("data"), made);
  EXPECT_EQ(view.sink_of("yesterday"), nullptr);
  file_status st;
  ASSERT_FALSE(view.status("data", &st));
  EXPECT_EQ(st.size, 8u);
  ASSERT_FALSE(view.open("data", open_mode::read, &f));
  std::array<unsigned char, 8> buffer{};
  EXPECT_EQ(f->read(buffer).error, std::errc::operation_not_supported) << "no bytes are kept";
  EXPECT_EQ(names_in(view), (std::vector<std::string>{"data", "yesterday"}));
  ASSERT_FALSE(view.remove("data"));
  EXPECT_EQ(names_in(view), (std::vector<std::string>{"yesterday"}));
  EXPECT_EQ(dir.snapshot(), untouched);
}

TEST(OverlayFileSystem, TakesNoLockAndSyncsNothing) {
  scratch_directory dir;
  std::unique_ptr<file_system> directory;
  ASSERT_FALSE(open_directory(dir.path(), &directory));
  memory::overlay_file_system view(std::move(directory));
  ASSERT_FALSE(dir.files().lock(std::chrono::milliseconds(0)));  // another run holds it
  EXPECT_FALSE(view.lock(std::chrono::milliseconds(0)));
  EXPECT_FALSE(view.sync_directory());
}

}  // namespace
}  // namespace vk::platform
