// The I/O floor of a bulletin run: PLAYER.DAT read once, then each bulletin created and written
// once, with as many bytes as VKBULL writes, and closed, as VKBULL does (bulletins are not
// synced).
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
  const int fd = io::open_file(name, O_RDWR | O_CREAT | O_TRUNC);
  const std::vector<unsigned char> text(bytes, '=');
  io::pwrite_all(fd, text.data(), text.size(), 0);
  io::close_file(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: floor_vkbull ANS_BYTES MSG_BYTES\n", stderr);
    return 2;
  }
  try {
    const auto ans = std::size_t(std::stoull(argv[1])), msg = std::size_t(std::stoull(argv[2]));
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
