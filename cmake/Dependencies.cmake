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

# utfcpp, headers only, from Debian's package for both builds. A cross build
# does not search the host's multiarch folders, where the package keeps its
# config, so it is pointed there; the headers serve any target.
if(CMAKE_CROSSCOMPILING AND NOT utf8cpp_DIR)
  file(GLOB _zelk_utf8cpp_configs /usr/lib/*/cmake/utf8cpp/utf8cppConfig.cmake)
  if(_zelk_utf8cpp_configs)
    list(GET _zelk_utf8cpp_configs 0 _zelk_utf8cpp_config)
    get_filename_component(utf8cpp_DIR ${_zelk_utf8cpp_config} DIRECTORY)
  endif()
endif()
find_package(utf8cpp CONFIG REQUIRED)
