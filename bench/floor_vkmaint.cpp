// The I/O floor of a maintenance run: every file VKMAINT reads is read once and every file it
// writes is written once, with the same opens, syncs, renames and directory syncs, in the
// same order, but without looking at a single record. What a file keeps is given in bytes:
// the floor writes that many bytes of the file's own start through the scratch file.
//
//   floor_vkmaint PLAYER_BYTES VKCHAL_BYTES VKWIN_BYTES VKBET_BYTES VKMSG_BYTES
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <string>

#include "floor_io.hpp"

namespace io = vk::bench::floor_io;

namespace {

// Copies the first `keep` bytes of `name` to `scratch`, reading all of `name`; returns the
// scratch file, still open and not yet synced.
int copy_start(const std::string& name, const std::string& scratch, std::uint64_t keep) {
  const int in = io::open_file(name, O_RDWR);
  const int out = io::create_scratch(scratch);
  io::read_through(in, [&](const unsigned char* data, std::size_t n, std::uint64_t at) {
    if (at < keep)
      io::pwrite_all(out, data, std::size_t(std::min<std::uint64_t>(n, keep - at)), at);
  });
  io::close_file(in);
  return out;
}

// Puts the scratch file in the place of `name`, as a data file is replaced; or deletes both
// when nothing stays.
void replace(int scratch_fd, const std::string& scratch, const std::string& name,
             std::uint64_t keep) {
  if (keep == 0) {
    io::close_file(scratch_fd);
    if (::unlink(name.c_str()) != 0) io::fail("unlink " + name);
    io::sync_directory();
    (void)::unlink(scratch.c_str());
    return;
  }
  io::take_owner_and_mode(scratch_fd, name);
  io::sync_file(scratch_fd);
  io::close_file(scratch_fd);
  if (::rename(scratch.c_str(), name.c_str()) != 0) io::fail("rename " + scratch);
  io::sync_directory();
}

// The withdrawal writes the challenges it marks back over themselves and syncs the file;
// with withdrawn challenges all through it, that is the whole file once.
void rewrite_in_place(const std::string& name) {
  const int fd = io::open_file(name, O_RDWR);
  io::read_through(fd, [&](const unsigned char* data, std::size_t n, std::uint64_t at) {
    io::pwrite_all(fd, data, n, at);
  });
  io::sync_file(fd);
  io::close_file(fd);
}

void read_settings() {
  const int fd = io::open_file("VKGAME.DAT", O_RDONLY);
  io::read_through(fd, [](const unsigned char*, std::size_t, std::uint64_t) {});
  io::close_file(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs(
        "usage: floor_vkmaint PLAYER_BYTES VKCHAL_BYTES VKWIN_BYTES VKBET_BYTES VKMSG_BYTES\n",
        stderr);
    return 2;
  }
  try {
    std::array<std::uint64_t, 5> keep{};
    for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = std::stoull(argv[i + 1]);

    io::take_directory();
    read_settings();
    // The data files looked at before anything changes.
    for (const char* name : {"PLAYER.DAT", "VKCHAL.DAT", "VKWIN.DAT", "VKBET.DAT", "VKMSG.DAT"})
      io::close_file(io::open_file(name, O_RDONLY | O_NONBLOCK));
    const int new_dat = copy_start("PLAYER.DAT", "NEW.DAT", keep[0]);
    rewrite_in_place("VKCHAL.DAT");
    replace(new_dat, "NEW.DAT", "PLAYER.DAT", keep[0]);

    const std::array<std::string, 4> event_files{"VKCHAL.DAT", "VKWIN.DAT", "VKBET.DAT",
                                                 "VKMSG.DAT"};
    for (std::size_t i = 0; i < event_files.size(); ++i) {
      const std::string& name = event_files[i];
      io::close_file(io::open_file(name, O_RDONLY));  // the probe
      replace(copy_start(name, "TEMP.DAT", keep[i + 1]), "TEMP.DAT", name, keep[i + 1]);
    }

    (void)::unlink("VKYLOG.DAT");
    (void)::renameat2(AT_FDCWD, "VKLOG.DAT", AT_FDCWD, "VKYLOG.DAT", RENAME_NOREPLACE);
    io::sync_directory();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor_vkmaint: %s\n", e.what());
    return 2;
  }
  return 0;
}
