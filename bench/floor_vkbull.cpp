// The I/O floor of a bulletin run: the directory taken, PLAYER.DAT read once, then each
// bulletin written once to a new scratch file, with as many bytes as VKBULL writes, synced,
// closed and renamed over the bulletin, the directory synced, as VKBULL does.
//
//   floor_vkbull ANS_BYTES MSG_BYTES
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "floor_io.hpp"

namespace io = vk::bench::floor_io;

namespace {

void write_bulletin(const std::string& name, std::size_t bytes) {
  const int fd = io::create_scratch("VKBULL.TMP");
  const std::vector<unsigned char> text(bytes, '=');
  io::pwrite_all(fd, text.data(), text.size(), 0);
  io::take_owner_and_mode(fd, name);
  io::sync_file(fd);
  io::close_file(fd);
  if (::rename("VKBULL.TMP", name.c_str()) != 0) io::fail("rename VKBULL.TMP");
  io::sync_directory();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor_vkbull ANS_BYTES MSG_BYTES\n", stderr);
    return 2;
  }
  try {
    const auto ans = std::size_t(std::stoull(argv[1])), msg = std::size_t(std::stoull(argv[2]));
    io::take_directory();
    const int fd = io::open_file("PLAYER.DAT", O_RDONLY);
    io::read_through(fd, [](const unsigned char*, std::size_t, std::uint64_t) {});
    io::close_file(fd);
    write_bulletin("VKBULL.ANS", ans);
    write_bulletin("VKBULL.MSG", msg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor_vkbull: %s\n", e.what());
    return 2;
  }
  return 0;
}
