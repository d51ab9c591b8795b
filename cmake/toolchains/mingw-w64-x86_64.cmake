# Cross-build for Windows x86-64 with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work) and run the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zelk_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zelk_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zelk_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_zelk_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_zelk_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages come from CMAKE_PREFIX_PATH (the MinGW deps prefix, our install
# prefix) as well as from the MinGW sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Every Wine setting of the project lives here. Test programs run through
# Debian's wine64 loader with a prefix of the build's own, so tests never
# touch ~/.wine and need no display; Wine's own messages are silenced, and no
# .NET or Gecko installer is offered. A consumer project can pass
# -DZELK_WINEPREFIX=... to share an already initialised prefix.
# ZELK_WINE_ENV is the environment every Wine command of the build gets (the
# emulator here; scripts/wine-session.sh through cmake/Wine.cmake).
if(NOT ZELK_WINEPREFIX)
  set(ZELK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(ZELK_WINE_LOADER /usr/lib/wine/wine64)
set(ZELK_WINESERVER /usr/lib/wine/wineserver64)
set(ZELK_WINE_ENV
  WINEPREFIX=${ZELK_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  WINESERVER=${ZELK_WINESERVER} ZELK_WINE_LOADER=${ZELK_WINE_LOADER})
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${ZELK_WINE_ENV} ${ZELK_WINE_LOADER})
