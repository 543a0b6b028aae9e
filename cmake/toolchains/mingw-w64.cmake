# The common part of the Windows builds with Debian's MinGW-w64 cross compilers (the
# posix-thread variants, g++-mingw-w64-*-posix) and Wine. The including file sets
# VK_MINGW_TRIPLE and VK_MINGW_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VK_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${VK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VK_MINGW_TRIPLE}-windres)

# The target's libraries and headers are in /usr/TRIPLE; the programs the build runs are the
# host's. Packages are found on the host too: the only ones the build asks for (nlohmann-json,
# CLI11 and xxHash) are header-only, and their headers are searched after every one of the target's.
set(CMAKE_FIND_ROOT_PATH /usr/${VK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# Each .exe stands alone: the C and C++ runtimes and the thread library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every program of the target, the tests included, runs under Wine, quietly. The prefix is
# made once before the tests (scripts/test), not by the first of many tests started at once.
find_program(VK_WINE_PROGRAM wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${VK_WINE_PROGRAM})
