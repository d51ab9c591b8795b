# `make package`: CPack makes, under build/packages/, three Debian packages
# from a build configured for /usr (the package-linux preset), and one zip of
# the whole install from the Windows build.
#   libzelkerrorlog1     the shared libraries and the sample table (Runtime)
#   libzelkerrorlog-dev  headers, CMake package, .pc, .so links (Development)
#   zelklog              the tool, its man page, completion, lnav format (Tool)
option(ZELK_PACKAGE_DEB "Install the files a Debian package needs in each package's doc folder" OFF)

set(ZELK_DEB_SOURCE zelkerrorlog)
set(ZELK_DEB_RUNTIME libzelkerrorlog${PROJECT_VERSION_MAJOR})
set(ZELK_DEB_DEVELOPMENT libzelkerrorlog-dev)
set(ZELK_DEB_TOOL zelklog)

if(ZELK_PACKAGE_DEB)
  # Every Debian package carries copyright and changelog files of its own.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  execute_process(COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/debian/changelog
    RESULT_VARIABLE _zelk_rc)
  if(NOT _zelk_rc EQUAL 0)
    message(FATAL_ERROR "gzip of the Debian changelog failed")
  endif()
  foreach(_zelk_component Runtime Development Tool)
    string(TOUPPER ${_zelk_component} _zelk_upper)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZELK_DEB_${_zelk_upper}}
      COMPONENT ${_zelk_component})
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZELK_DEB_${_zelk_upper}}
      RENAME changelog.gz COMPONENT ${_zelk_component})
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZELK_DEB_DEVELOPMENT} COMPONENT Development)
  # The tags lintian gives that are wrong here, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/${ZELK_DEB_RUNTIME}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${ZELK_DEB_RUNTIME} COMPONENT Runtime)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
  if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  endif()
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "zelkerrorLog developers")
set(CPACK_PACKAGE_CONTACT "zelkerrorLog developers <zelk@example.invalid>")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: the Debian generator would put it
# before every package's own description.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/build/packages)
set(CPACK_STRIP_FILES ON)

# Debian
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Programs built against 1.0.0 run with any later 1.x.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps runs in each package's staging folder; the tool's libraries
# are in the runtime package's, beside it (its Depends come from the
# component dependency below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../Runtime${CMAKE_INSTALL_FULL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_SOURCE ${ZELK_DEB_SOURCE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ZELK_DEB_RUNTIME})
# The libraries reach the linker's cache through dpkg's ldconfig trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ZELK_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${ZELK_DEB_TOOL})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libpugixml-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOL_DEPENDS Runtime)
# Each package's own summary, then its long description. CPack indents the
# long description by one space and turns empty lines into " .".
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "error, debug and performance logging library for Zelk programs
Applications and services of the Zelk product family hand this library
error, debug and performance records, and it appends them as text lines to
shared log files, one record at a time under a system-wide named mutex.

This package holds the shared libraries libzelkerrorLog and libzelkutil and
the sample error-code table. A site's own table in
/etc/zelk/ZelkErrorCodes.xml is taken before the packaged one.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files for the Zelk error, debug and performance logging library
Applications and services of the Zelk product family write their error,
debug and performance logs through the zelkerrorLog library.

This package holds the headers, the CMake package (find_package) and the
pkg-config file for building programs against it.")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "write, read and follow the logs of Zelk programs
zelklog writes error, debug and performance records into the same log files
as the Zelk product family's programs, and shows, follows, filters, sums up
and rotates such logs.

With its man page, bash completion and an lnav format for the three logs.")
# What debhelper would do and CPack does not (packaging/debian/finish-debs.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish-debs.cmake)

# Windows: one zip of everything the install holds.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
