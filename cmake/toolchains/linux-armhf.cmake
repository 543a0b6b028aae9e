# Linux on 32-bit ARM with hard float (32-bit Raspberry Pi OS), with Debian's
# g++-arm-linux-gnueabihf; the tests run under qemu-arm.
set(VK_CROSS_TRIPLE arm-linux-gnueabihf)
set(VK_CROSS_PROCESSOR arm)
set(VK_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
