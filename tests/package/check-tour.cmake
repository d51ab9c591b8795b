# cmake -DPROGRAM=... [-DEMULATOR=a|b|c] -DWORK=... [-DWINDOWS=1] -P check-tour.cmake
# Runs the tour program (examples/tour) in a fresh folder WORK with the debug
# log switched on and the user's data folder at WORK/state, then checks the
# lines of both logs.
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(ENV{ZELK_DEBUG_MODE} 1)
if(WINDOWS)
  # Wine shows the host's file system as drive Z:.
  set(ENV{ZELK_USER_DATA_DIR} "Z:${WORK}/state")
else()
  set(ENV{ZELK_USER_DATA_DIR} "${WORK}/state")
endif()
unset(ENV{ZELK_PERF_LOG})

execute_process(COMMAND ${emulator} ${PROGRAM}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tour exited with ${rc}")
endif()

function(expect file pattern)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} was not written")
  endif()
  file(READ ${file} text)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${file} has no line matching '${pattern}':\n${text}")
  endif()
endfunction()

set(header "[0-9]+/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]+")
set(log ${WORK}/setup.log)
expect(${log} "${header}\tReason=Fatal error\r?\n")
expect(${log} "${header}\tFile=Socket.src,Line=88\r?\n")
expect(${log} "${header}\tVendorID=1 \\[ZelkOrva\\]\r?\n")
expect(${log} "${header}\tVendorError=12 \\[Disk full\\] \\[while saving settings\\]\r?\n")
expect(${log} "${header}\tZelkOrva=2.5.1\r?\n")
# The macro's record: the tour's own source file and a line number.
expect(${log} "${header}\tFile=[^\r\n]*main.cpp,Line=[1-9][0-9]*\r?\n")
expect(${log} "${header}\tVendorError=5 \\[Access denied\\] \\[while reading the profile\\]\r?\n")
expect(${WORK}/state/ZelkDebug.log "${header} \\[Tavrin\\] cache rebuilt \r?\n")
# It says where both logs went.
if(NOT out MATCHES "error log: setup.log" OR NOT out MATCHES "debug log: [^\n]*ZelkDebug.log")
  message(FATAL_ERROR "the tour does not say where its logs are:\n${out}")
endif()
