# 64-bit Windows, with Debian's g++-mingw-w64-x86-64-posix; the tests run under Wine.
set(VK_MINGW_TRIPLE x86_64-w64-mingw32)
set(VK_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
