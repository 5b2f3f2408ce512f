# SPDX-License-Identifier: MIT
# Cross-builds the 32-bit Windows program with MinGW-w64 (Debian's
# g++-mingw-w64-i686). The win32 thread flavour is used throughout: it needs
# no winpthread DLL, so a static exe runs on a bare Windows machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KVT7_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_CXX_COMPILER ${KVT7_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${KVT7_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVT7_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
