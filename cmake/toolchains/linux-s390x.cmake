# Linux on IBM Z (s390x), big-endian and 64-bit, with Debian's g++-s390x-linux-gnu; the tests
# run under qemu-s390x.
set(VK_CROSS_TRIPLE s390x-linux-gnu)
set(VK_CROSS_PROCESSOR s390x)
set(VK_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
