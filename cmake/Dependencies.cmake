# pugixml: Debian's package on Linux; on Windows a MinGW build of Debian's
# source package (see scripts/), found through CMAKE_PREFIX_PATH.
find_package(pugixml CONFIG REQUIRED)
if(TARGET pugixml::shared)
  set(ZELK_PUGIXML_TARGET pugixml::shared)
elseif(TARGET pugixml::pugixml)
  set(ZELK_PUGIXML_TARGET pugixml::pugixml)
else()
  set(ZELK_PUGIXML_TARGET pugixml)
endif()
