# Cross build for 32-bit Windows with mingw-w64 (Debian's g++-mingw-w64-i686).
# The posix thread variant of both compilers (GoogleTest wants std::mutex,
# which the win32 variant lacks); cmake/KivWindows.cmake links its
# libwinpthread statically, like libgcc and libstdc++.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KIV_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KIV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KIV_MINGW_TRIPLE}-windres)

# SSE2 arithmetic (any processor since the Pentium 4), so floats are single
# precision as on every other build, not x87's wider intermediates; and the
# stack realigned where a function needs 16 bytes, since a caller built by
# another compiler only keeps it at 4.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# msvcrt's malloc aligns to 8 bytes only, so operator new may promise no
# more; types aligned to 16 then come from the aligned operator new.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign -faligned-new=8")

# Libraries and headers come from the mingw sysroot only; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KIV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run under wine; cmake/KivWindows.cmake wraps it with a
# prefix of the build tree's own.
find_program(KIV_WINE wine)
if(KIV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KIV_WINE})
endif()
