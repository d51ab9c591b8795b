# Windows test programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR,
# in a prefix of the build's own; the toolchain file
# (toolchains/mingw-w64-x86_64.cmake) holds every Wine setting, ZELK_WINE_ENV
# among them, and scripts/wine-session.sh gets them from there.
# Making a prefix takes seconds, so it is made once, at build time, rather
# than by whichever test happens to start first.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT ZELK_WINE_ENV)
  return()
endif()
set(_zelk_wine_session /usr/bin/env ${ZELK_WINE_ENV} ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh)
# The prefix counts as made once the script marks it ready: a try that Wine
# spoiled is made again there, and an interrupted one is never taken for done.
add_custom_command(
  OUTPUT ${ZELK_WINEPREFIX}/.zelk-prefix-ready
  COMMAND ${_zelk_wine_session} create
  COMMENT "Creating the Wine prefix ${ZELK_WINEPREFIX}"
  VERBATIM)
add_custom_target(zelk_wineprefix ALL DEPENDS ${ZELK_WINEPREFIX}/.zelk-prefix-ready)

# Every ctest run in this build starts one Wine session before the tests and
# ends it afterwards (scripts/wine-session.sh says why).
list(JOIN _zelk_wine_session " " _zelk_wine_session_text)
file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_PRE_TEST \"${_zelk_wine_session_text} start\")\n"
  "set(CTEST_CUSTOM_POST_TEST \"${_zelk_wine_session_text} stop\")\n")
