# What `cmake --install` puts into the prefix: libraries, headers, the CMake
# package (zelk::zelkutil, zelk::zelkerrorLog, and the same targets as
# zelkerrorLog::zelkutil, zelkerrorLog::zelkerrorLog), zelkerrorLog.pc and the
# sample error-code table where zelkutil looks for it by default. On Windows
# also the toolchain file, for consumers that cross-build as this build does.
include(CMakePackageConfigHelpers)

# The package's names for projects that take this one in with add_subdirectory.
add_library(zelkerrorLog::zelkerrorLog ALIAS zelkerrorLog)
add_library(zelkerrorLog::zelkutil ALIAS zelkutil)

set(ZELK_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelkerrorLog)

install(TARGETS zelkutil zelkerrorLog
  EXPORT zelkerrorLogTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/include/zelk
    ${PROJECT_SOURCE_DIR}/zelkutil/include/zelkutil
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development
  FILES_MATCHING PATTERN "*.h")

install(EXPORT zelkerrorLogTargets
  NAMESPACE zelk::
  DESTINATION ${ZELK_CMAKE_INSTALL_DIR}
  COMPONENT Development)

# Windows: the files a consumer's program needs beside it at run time, by
# name; the package config finds them in the prefix's bin folder.
set(ZELK_RUNTIME_FILE_NAMES)
if(WIN32)
  # Our DLLs carry no prefix (see the top CMakeLists.txt).
  get_target_property(_zelk_pugixml_dll pugixml::shared LOCATION)
  get_filename_component(_zelk_pugixml_dll ${_zelk_pugixml_dll} NAME)
  set(ZELK_RUNTIME_FILE_NAMES zelkutil.dll zelkerrorLog.dll ${_zelk_pugixml_dll})
  foreach(_zelk_dll IN LISTS ZELK_MINGW_RUNTIME_DLLS)
    get_filename_component(_zelk_dll_name ${_zelk_dll} NAME)
    list(APPEND ZELK_RUNTIME_FILE_NAMES ${_zelk_dll_name})
  endforeach()
  list(APPEND ZELK_RUNTIME_FILE_NAMES ZelkErrorCodes.xml)
endif()
file(RELATIVE_PATH ZELK_BINDIR_FROM_CMAKEDIR
  /prefix/${ZELK_CMAKE_INSTALL_DIR} /prefix/${CMAKE_INSTALL_BINDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/zelkerrorLogConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zelkerrorLogConfig.cmake
  INSTALL_DESTINATION ${ZELK_CMAKE_INSTALL_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/zelkerrorLogConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/zelkerrorLogConfig.cmake
    ${PROJECT_BINARY_DIR}/zelkerrorLogConfigVersion.cmake
  DESTINATION ${ZELK_CMAKE_INSTALL_DIR}
  COMPONENT Development)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake
    DESTINATION ${ZELK_CMAKE_INSTALL_DIR}/toolchains
    COMPONENT Development)
endif()

# The .pc file of a private prefix (and on Windows) finds the prefix from its
# own place, so it stays right when the install is moved or made with
# `cmake --install --prefix`. For a private
# prefix it also gives the program a run path to the libraries (-Wl,-rpath),
# so that a program linked with `pkg-config --libs` starts without
# LD_LIBRARY_PATH; a system library folder needs none.
set(ZELK_PC_RPATH "")
if(ZELK_USE_RPATH)
  set(ZELK_PC_RPATH "-Wl,-rpath,\${libdir} ")
endif()
set(ZELK_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZELK_PC_PREFIX_FROM_PCDIR
  /prefix/${ZELK_PKGCONFIG_INSTALL_DIR} /prefix)
string(REGEX REPLACE "/$" "" ZELK_PC_PREFIX_FROM_PCDIR "${ZELK_PC_PREFIX_FROM_PCDIR}")
set(ZELK_PC_PREFIX "\${pcfiledir}/${ZELK_PC_PREFIX_FROM_PCDIR}")
if(NOT WIN32 AND NOT ZELK_USE_RPATH)
  # A system prefix (/usr, as in the Debian packages) is not moved: name it,
  # so that the flags read -I/usr/include (which pkg-config then drops), not
  # -I/usr/lib/x86_64-linux-gnu/pkgconfig/../../../include.
  set(ZELK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelkerrorLog.pc.in
  ${PROJECT_BINARY_DIR}/zelkerrorLog.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/zelkerrorLog.pc
  INPUT ${PROJECT_BINARY_DIR}/zelkerrorLog.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/zelkerrorLog.pc
  DESTINATION ${ZELK_PKGCONFIG_INSTALL_DIR}
  COMPONENT Development)

# zelkutil names the table's folder: share/zelk beside lib on Linux, the
# folder of zelkutil.dll on Windows.
if(WIN32)
  set(ZELK_TABLE_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(ZELK_TABLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zelk)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/ZelkErrorCodes.xml
  DESTINATION ${ZELK_TABLE_INSTALL_DIR}
  COMPONENT Runtime)

# The project's licence, and on Windows the licence of every third-party part
# that the zip ships or links in statically, as Debian's packages of them
# give it (their copyright files). The Debian packages name theirs in each
# package's copyright file, other Linux installs the LICENSE in the doc folder
# (cmake/Packaging.cmake).
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT Runtime)
  set(_zelk_licences
    # libstdc++-6.dll, libgcc_s_seh-1.dll: GPL 3 with the GCC Runtime Library Exception
    gcc-runtime=/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    GPL-3=/usr/share/common-licenses/GPL-3
    # libwinpthread-1.dll
    winpthreads=/usr/share/doc/mingw-w64-x86-64-dev/copyright
    # libpugixml.dll, built from Debian's source package
    pugixml=/usr/share/doc/libpugixml-dev/copyright
    # zlib1.dll
    zlib=/usr/share/doc/libz-mingw-w64/copyright)
  if(TARGET re2::re2)
    # linked statically into zelklog.exe, built from Debian's source package
    list(APPEND _zelk_licences re2=/usr/share/doc/libre2-dev/copyright)
  endif()
  foreach(_zelk_pair IN LISTS _zelk_licences)
    string(REGEX REPLACE "=.*" "" _zelk_name "${_zelk_pair}")
    string(REGEX REPLACE "^[^=]*=" "" _zelk_file "${_zelk_pair}")
    if(NOT EXISTS ${_zelk_file})
      message(FATAL_ERROR "${_zelk_file} is missing: the zip cannot carry the licence of ${_zelk_name}")
    endif()
    install(FILES ${_zelk_file} DESTINATION licenses RENAME ${_zelk_name}.txt COMPONENT Runtime)
  endforeach()
endif()
