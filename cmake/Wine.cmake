# Windows test programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (see toolchains/mingw-w64-x86_64.cmake), in a prefix of the build's own.
# Making a prefix takes seconds, so it is made once, at build time, rather
# than by whichever test happens to start first.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT ZELK_WINEPREFIX OR NOT ZELK_WINESERVER OR NOT ZELK_WINE_LOADER)
  return()
endif()
# The prefix counts as made once the script marks it ready: a try that Wine
# spoiled is made again there, and an interrupted one is never taken for done.
add_custom_command(
  OUTPUT ${ZELK_WINEPREFIX}/.zelk-prefix-ready
  COMMAND /usr/bin/env ZELK_WINE_LOADER=${ZELK_WINE_LOADER} ZELK_WINESERVER=${ZELK_WINESERVER}
          ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh create ${ZELK_WINEPREFIX}
  COMMENT "Creating the Wine prefix ${ZELK_WINEPREFIX}"
  VERBATIM)
add_custom_target(zelk_wineprefix ALL DEPENDS ${ZELK_WINEPREFIX}/.zelk-prefix-ready)

# Every ctest run in this build starts one Wine session before the tests and
# ends it afterwards (scripts/wine-session.sh says why).
file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_PRE_TEST \"/usr/bin/env ZELK_WINE_LOADER=${ZELK_WINE_LOADER} ZELK_WINESERVER=${ZELK_WINESERVER} ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh start ${ZELK_WINEPREFIX}\")\n"
  "set(CTEST_CUSTOM_POST_TEST \"/usr/bin/env ZELK_WINESERVER=${ZELK_WINESERVER} ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh stop ${ZELK_WINEPREFIX}\")\n")
