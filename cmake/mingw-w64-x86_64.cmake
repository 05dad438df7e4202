# Cross-compiling for 64-bit Windows on Debian with mingw-w64, the POSIX-threads variant (so
# std::thread and std::mutex work), every runtime library linked in statically so that each .exe
# runs on its own. Tests run under Wine when CMake or CTest needs to run a built program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PANRBH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PANRBH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PANRBH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PANRBH_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PANRBH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libwinpthread's static archive too; the .exe then imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 loader, without the wrapper script that asks for the 32-bit one.
find_program(PANRBH_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PANRBH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PANRBH_WINE})
endif()
