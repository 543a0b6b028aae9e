# Linux on 64-bit ARM (64-bit Raspberry Pi OS), with Debian's g++-aarch64-linux-gnu; the
# tests run under qemu-aarch64.
set(VK_CROSS_TRIPLE aarch64-linux-gnu)
set(VK_CROSS_PROCESSOR aarch64)
set(VK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
