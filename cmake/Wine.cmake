# Windows test programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR
# (see toolchains/mingw-w64-x86_64.cmake), in a prefix of the build's own.
# Making a prefix takes seconds, so it is made once, at build time, rather
# than by whichever test happens to start first.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT ZELK_WINEPREFIX OR NOT ZELK_WINESERVER)
  return()
endif()
add_custom_command(
  OUTPUT ${ZELK_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot.exe -i
  # The registry reaches the disk when the prefix's wineserver stops.
  COMMAND /usr/bin/env WINEPREFIX=${ZELK_WINEPREFIX} ${ZELK_WINESERVER} -w
  COMMENT "Creating the Wine prefix ${ZELK_WINEPREFIX}"
  VERBATIM)
add_custom_target(zelk_wineprefix ALL DEPENDS ${ZELK_WINEPREFIX}/system.reg)

# Every ctest run in this build starts one Wine session before the tests and
# ends it afterwards (scripts/wine-session.sh says why).
file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_PRE_TEST \"${PROJECT_SOURCE_DIR}/scripts/wine-session.sh start ${ZELK_WINEPREFIX}\")\n"
  "set(CTEST_CUSTOM_POST_TEST \"${PROJECT_SOURCE_DIR}/scripts/wine-session.sh stop ${ZELK_WINEPREFIX}\")\n")
