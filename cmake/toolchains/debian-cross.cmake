# The common part of the cross builds with Debian's cross compilers (g++-TRIPLE) and its
# qemu user emulators. The including file sets VK_CROSS_TRIPLE, VK_CROSS_PROCESSOR and
# VK_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VK_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${VK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VK_CROSS_TRIPLE}-g++)

# The target's libraries and headers are in /usr/TRIPLE; the programs the build runs are the
# host's. Packages are found on the host too: the only ones the build asks for (nlohmann-json,
# CLI11 and xxHash) are header-only.
set(CMAKE_FIND_ROOT_PATH /usr/${VK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Those header-only libraries' headers are the host's, in /usr/include: searched after every
# directory of the target, so that no host header takes the place of one of the target's.
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# Every program of the target, the tests included, runs in the user emulator, with the
# target's shared libraries. The tests start the built programs through it too, by its path.
# Where Debian's libc6:ARCH is installed beside the host's, its entries in the host's
# /etc/ld.so.cache must not take the cross libraries' place, so the emulated loader looks in
# those first.
find_program(VK_CROSS_QEMU_PROGRAM ${VK_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VK_CROSS_QEMU_PROGRAM} -L /usr/${VK_CROSS_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${VK_CROSS_TRIPLE}/lib)
