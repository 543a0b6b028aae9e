# 32-bit Windows (the last that runs DOS doors natively), with Debian's
# g++-mingw-w64-i686-posix; the tests run under Wine's 32-bit side.
set(VK_MINGW_TRIPLE i686-w64-mingw32)
set(VK_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
