# Windows: what our DLLs need at run time lies beside them, in the build's
# bin/ (so tests under Wine find it) and in the prefix's bin/.
#
# C++ objects (TStr's std::string, std::vector) cross the DLL boundary, so all
# DLLs must share one C++ runtime: GCC's runtime DLLs are shipped, not linked
# statically into each DLL.
set(ZELK_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND ZELK_MINGW_RUNTIME_DLLS "${path}")
endforeach()
file(COPY ${ZELK_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# zelklog.exe imports zlib1.dll, which Windows does not have: Debian's MinGW
# build of it (libz-mingw-w64) is shipped beside the tool, as is, rather than
# linked in statically, so that the one zlib the tool runs is Debian's binary
# with its security updates, and the tool's link stays the one Linux has.
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=zlib1.dll
  OUTPUT_VARIABLE ZELK_ZLIB_DLL
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${ZELK_ZLIB_DLL}" OR NOT EXISTS "${ZELK_ZLIB_DLL}")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} finds no zlib1.dll (Debian's libz-mingw-w64)")
endif()
file(COPY ${ZELK_ZLIB_DLL} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The build's bin/ keeps the DLLs as they are (symbols for a debugger); the
# install gets stripped copies. install(TARGETS) strips our own files when
# CPack asks; install(FILES) never strips, so these are stripped here.
function(zelk_install_stripped_dll source)
  get_filename_component(name ${source} NAME)
  set(stripped ${PROJECT_BINARY_DIR}/stripped/${name})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/stripped)
  if(NOT EXISTS ${stripped} OR ${source} IS_NEWER_THAN ${stripped})
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} ${source}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${CMAKE_STRIP} cannot strip ${source}")
    endif()
  endif()
  install(PROGRAMS ${stripped} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARGN})
endfunction()
foreach(dll IN LISTS ZELK_MINGW_RUNTIME_DLLS)
  zelk_install_stripped_dll(${dll} Runtime)
endforeach()
zelk_install_stripped_dll(${ZELK_ZLIB_DLL} Tool)

# pugixml is not part of a Windows system: copy its DLL beside ours and install
# it with its headers and CMake package, so a consumer needs only our prefix.
if(NOT TARGET pugixml::shared)
  message(FATAL_ERROR "The Windows build needs pugixml as a DLL (scripts/build-mingw-pugixml.sh)")
endif()
add_custom_target(zelk_pugixml_dll ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
    $<TARGET_FILE:pugixml::shared> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  VERBATIM)

# pugixml's package lives in <prefix>/lib/cmake/pugixml and finds the rest of
# its files relative to itself: keep that layout.
get_filename_component(_zelk_pugixml_prefix "${pugixml_DIR}/../../.." ABSOLUTE)
get_target_property(_zelk_pugixml_includes pugixml::shared INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(_zelk_pugixml_dll pugixml::shared LOCATION)
zelk_install_stripped_dll(${_zelk_pugixml_dll} Runtime)
install(FILES $<TARGET_LINKER_FILE:pugixml::shared>
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES
    ${_zelk_pugixml_includes}/pugixml.hpp
    ${_zelk_pugixml_includes}/pugiconfig.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(DIRECTORY ${pugixml_DIR}/
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/pugixml COMPONENT Development)
# Its .pc file names its build prefix: point it at the folder it is found in.
set(_zelk_pugixml_pc ${_zelk_pugixml_prefix}/lib/pkgconfig/pugixml.pc)
if(EXISTS ${_zelk_pugixml_pc})
  file(READ ${_zelk_pugixml_pc} _zelk_pc_text)
  string(REPLACE "${_zelk_pugixml_prefix}" "\${pcfiledir}/../.." _zelk_pc_text "${_zelk_pc_text}")
  file(WRITE ${PROJECT_BINARY_DIR}/pugixml.pc "${_zelk_pc_text}")
  install(FILES ${PROJECT_BINARY_DIR}/pugixml.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endif()
