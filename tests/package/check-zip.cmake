# cmake -DBUILD=<windows build> -DWORK=<folder> -DEMULATOR=a|b|c -P check-zip.cmake
# Makes the Windows zip from this build as `make package` does, unpacks it
# and runs the zelklog.exe inside under Wine with no search path and no data
# folder set: the DLLs, the MinGW runtime and the table must all be in it.
foreach(var BUILD WORK EMULATOR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
run(cpack -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${WORK}/cpack -D CPACK_OUTPUT_FILE_PREFIX=${WORK})
file(GLOB zips ${WORK}/*.zip)
list(LENGTH zips nzips)
if(NOT nzips EQUAL 1)
  message(FATAL_ERROR "expected one zip, got: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zips}")
endif()
file(GLOB top ${WORK}/unpacked/*)
set(bin ${top}/bin)
foreach(file zelklog.exe zelkerrorLog.dll zelkutil.dll libpugixml.dll libstdc++-6.dll libgcc_s_seh-1.dll
    libwinpthread-1.dll ZelkErrorCodes.xml)
  if(NOT EXISTS ${bin}/${file})
    message(FATAL_ERROR "the zip has no bin/${file}")
  endif()
endforeach()
foreach(file lib/libzelkerrorLog.dll.a lib/libzelkutil.dll.a include/zelk/loggers.h include/zelkutil/tstr.h
    lib/cmake/zelkerrorLog/zelkerrorLogConfig.cmake)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "the zip has no ${file}")
  endif()
endforeach()

unset(ENV{WINEPATH})
unset(ENV{ZELK_DATA_DIR})
set(ENV{ZELK_USER_DATA_DIR} ${WORK}/user)
run(${emulator} ${bin}/zelklog.exe where)
expect("${output}" "error-code table: +[^\n]*ZelkErrorCodes.xml \\(loaded\\)" "zelklog.exe where")
run(${emulator} ${bin}/zelklog.exe lookup 1 12)
expect("${output}" "ZelkOrva.*Disk full" "zelklog.exe lookup 1 12")
