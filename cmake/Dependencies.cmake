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

# CLI11 and nlohmann/json, header-only, for zelklog: Debian's packages, whose
# CMake configs sit in /usr/share/cmake for both builds.
find_package(CLI11 CONFIG REQUIRED HINTS /usr/share/cmake)
find_package(nlohmann_json CONFIG REQUIRED HINTS /usr/share/cmake)
if(CMAKE_CROSSCOMPILING)
  # Their include folder is the host's /usr/include, whose C library headers
  # would shadow MinGW's: the cross compiler searches it after its own.
  foreach(_zelk_header_only CLI11::CLI11 nlohmann_json::nlohmann_json)
    get_target_property(_zelk_dirs ${_zelk_header_only} INTERFACE_INCLUDE_DIRECTORIES)
    list(REMOVE_DUPLICATES _zelk_dirs)
    set_property(TARGET ${_zelk_header_only} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "")
    foreach(_zelk_dir IN LISTS _zelk_dirs)
      set_property(TARGET ${_zelk_header_only} APPEND PROPERTY
        INTERFACE_COMPILE_OPTIONS "SHELL:-idirafter ${_zelk_dir}")
    endforeach()
  endforeach()
endif()

# RE2 for zelklog's --grep -E: Debian's package on Linux (its re2.pc; the
# package has no CMake config), on Windows a static MinGW build of Debian's
# source package (scripts/build-mingw-re2.sh) with RE2's own CMake package.
if(CMAKE_CROSSCOMPILING)
  find_package(re2 CONFIG REQUIRED)
  set(ZELK_RE2_TARGET re2::re2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZELK_RE2 REQUIRED IMPORTED_TARGET re2)
  set(ZELK_RE2_TARGET PkgConfig::ZELK_RE2)
endif()
