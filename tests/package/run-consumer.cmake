# cmake -DZELK_BUILD_DIR=... -DZELK_CONSUMER_SOURCE=... -DZELK_TOUR_DIR=...
#       -DZELK_WORK_DIR=... -DZELK_GENERATOR=... -DZELK_CTEST=...
#       -DZELK_CXX=... -DZELK_PKGCONFIG_DIR=...
#       [-DZELK_TOOLCHAIN_FILE=<path inside the prefix>] [-DZELK_WINEPREFIX=...]
#       -P run-consumer.cmake
foreach(var ZELK_BUILD_DIR ZELK_CONSUMER_SOURCE ZELK_TOUR_DIR ZELK_WORK_DIR ZELK_GENERATOR ZELK_CTEST
            ZELK_CXX ZELK_PKGCONFIG_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(prefix ${ZELK_WORK_DIR}/prefix)
file(REMOVE_RECURSE ${ZELK_WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " text "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${text}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${ZELK_BUILD_DIR} --prefix ${prefix})

# Every installed program and library finds what it links to (Linux; on
# Windows the consumer's run under Wine shows it for the libraries).
if(NOT ZELK_TOOLCHAIN_FILE)
  file(GLOB_RECURSE binaries ${prefix}/bin/* ${prefix}/lib/*.so)
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND ldd ${binary} OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND deps MATCHES "not found")
      message(FATAL_ERROR "${binary} does not find all its libraries:\n${deps}")
    endif()
  endforeach()
endif()

# The consumer sees the installed prefix and nothing of this build. On
# Windows it cross-builds with the toolchain file from the prefix, and its
# programs find the DLLs and the table only because
# zelkerrorLog_copy_runtime put them beside the programs (no WINEPATH).
set(options -DCMAKE_PREFIX_PATH=${prefix} -DZELK_TOUR_DIR=${ZELK_TOUR_DIR})
if(ZELK_TOOLCHAIN_FILE)
  if(NOT EXISTS ${prefix}/${ZELK_TOOLCHAIN_FILE})
    message(FATAL_ERROR "the package does not install ${ZELK_TOOLCHAIN_FILE}")
  endif()
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${prefix}/${ZELK_TOOLCHAIN_FILE})
endif()
if(ZELK_WINEPREFIX)
  # Reuse the build's initialised Wine prefix.
  list(APPEND options -DZELK_WINEPREFIX=${ZELK_WINEPREFIX})
endif()
unset(ENV{WINEPATH})
# The table must come from the installed prefix, not from a developer's setting.
unset(ENV{ZELK_DATA_DIR})

run(${ZELK_CTEST} --output-on-failure
  --build-and-test ${ZELK_CONSUMER_SOURCE} ${ZELK_WORK_DIR}/build
  --build-generator ${ZELK_GENERATOR}
  --build-options ${options}
  --test-command ${ZELK_CTEST} --output-on-failure)

# Linux: the tour once more, compiled and linked with what pkg-config says
# and nothing else, and started without LD_LIBRARY_PATH.
if(NOT ZELK_TOOLCHAIN_FILE)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${ZELK_PKGCONFIG_DIR})
  unset(ENV{LD_LIBRARY_PATH})
  execute_process(COMMAND pkg-config --cflags --libs zelkerrorLog
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find zelkerrorLog in ${prefix}/${ZELK_PKGCONFIG_DIR}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(program ${ZELK_WORK_DIR}/pkg-config/setup_helper)
  file(MAKE_DIRECTORY ${ZELK_WORK_DIR}/pkg-config)
  run(${ZELK_CXX} -std=c++17 ${ZELK_TOUR_DIR}/main.cpp -o ${program} ${flags})
  run(${CMAKE_COMMAND} -DPROGRAM=${program} -DWORK=${ZELK_WORK_DIR}/pkg-config/run
    -P ${CMAKE_CURRENT_LIST_DIR}/check-tour.cmake)
endif()
