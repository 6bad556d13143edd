# SPDX-License-Identifier: Apache-2.0
# Cross-building zemdrv.dll (and the Windows tests and zemctl.exe) with Debian's
# mingw-w64 (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEM_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::mutex and std::thread need it.
find_program(CMAKE_CXX_COMPILER NAMES ${ZEM_MINGW_PREFIX}-g++-posix ${ZEM_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ZEM_MINGW_PREFIX}-gcc-posix ${ZEM_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZEM_MINGW_PREFIX}-windres)
# Packages, libraries and headers are looked for below the MinGW root, and below the
# roots given with -DCMAKE_FIND_ROOT_PATH (an unpacked zemdrv ZIP package, for one).
set(CMAKE_FIND_ROOT_PATH /usr/${ZEM_MINGW_PREFIX} ${CMAKE_FIND_ROOT_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs carry their runtime (no libstdc++/libgcc/winpthread DLLs beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
