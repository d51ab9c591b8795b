# cmake -DZELK_BUILD_DIR=... -DZELK_CONSUMER_SOURCE=... -DZELK_WORK_DIR=...
#       -DZELK_GENERATOR=... -DZELK_CTEST=... [-DZELK_TOOLCHAIN_FILE=...]
#       [-DZELK_WINEPREFIX=...] -P run-consumer.cmake
foreach(var ZELK_BUILD_DIR ZELK_CONSUMER_SOURCE ZELK_WORK_DIR ZELK_GENERATOR ZELK_CTEST)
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

# The consumer sees the installed prefix and nothing of this build.
set(options -DCMAKE_PREFIX_PATH=${prefix})
if(ZELK_TOOLCHAIN_FILE)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${ZELK_TOOLCHAIN_FILE})
endif()
if(ZELK_WINEPREFIX)
  # Reuse the build's initialised Wine prefix, and find the prefix's DLLs
  # the way a Windows user would, through the search path.
  list(APPEND options -DZELK_WINEPREFIX=${ZELK_WINEPREFIX})
  set(ENV{WINEPATH} "Z:${prefix}/bin")
endif()
# The table must come from the installed prefix, not from a developer's setting.
unset(ENV{ZELK_DATA_DIR})

run(${ZELK_CTEST} --output-on-failure
  --build-and-test ${ZELK_CONSUMER_SOURCE} ${ZELK_WORK_DIR}/build
  --build-generator ${ZELK_GENERATOR}
  --build-options ${options}
  --test-command ${ZELK_CTEST} --output-on-failure)
