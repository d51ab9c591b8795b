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
