# What `cmake --install` puts into the prefix: libraries, headers, the CMake
# package (zelk::zelkutil, zelk::zelkerrorLog), zelkerrorLog.pc and the sample
# error-code table where zelkutil looks for it by default.
include(CMakePackageConfigHelpers)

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

# The .pc file finds the prefix from its own place, so it stays right when
# the install is moved or made with `cmake --install --prefix`.
set(ZELK_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZELK_PC_PREFIX_FROM_PCDIR
  /prefix/${ZELK_PKGCONFIG_INSTALL_DIR} /prefix)
string(REGEX REPLACE "/$" "" ZELK_PC_PREFIX_FROM_PCDIR "${ZELK_PC_PREFIX_FROM_PCDIR}")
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
