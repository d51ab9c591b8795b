# cmake -DBUILD=<windows build> -DWORK=<folder> -DEMULATOR=a|b|c -DCXX=<mingw g++>
#       -DTOUR=<examples/tour/main.cpp> -DOBJDUMP=<mingw objdump>
#       -DSTATIC_PARTS=<parts linked in statically, e.g. re2, or none> -P check-zip.cmake
# Makes the Windows zip from this build as `make package` does and unpacks it.
# Every .exe and .dll inside may import only DLLs that the zip holds or that
# every Windows system has (the list below); each shipped file is stripped;
# each third-party DLL comes with its licence. Then zelklog.exe and the tour,
# compiled against the zip's headers and import libraries, run under Wine with
# no search path, no data folder, and Wine's own copies of the shipped DLLs
# switched off, as on a Windows machine that has none of them.
cmake_minimum_required(VERSION 3.25)
foreach(var BUILD WORK EMULATOR CXX TOUR OBJDUMP STATIC_PARTS)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)

# DLLs that come with Windows itself (lower case: Windows matches names
# without regard to case).
set(system_dlls kernel32.dll msvcrt.dll shell32.dll ole32.dll ws2_32.dll)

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
foreach(file zelklog.exe zelkerrorLog.dll zelkutil.dll ZelkErrorCodes.xml)
  if(NOT EXISTS ${bin}/${file})
    message(FATAL_ERROR "the zip has no bin/${file}")
  endif()
endforeach()
foreach(file lib/libzelkerrorLog.dll.a lib/libzelkutil.dll.a include/zelk/loggers.h include/zelkutil/tstr.h
    lib/cmake/zelkerrorLog/zelkerrorLogConfig.cmake LICENSE)
  if(NOT EXISTS ${top}/${file})
    message(FATAL_ERROR "the zip has no ${file}")
  endif()
endforeach()
file(READ ${top}/LICENSE license)
expect("${license}" "^MIT License\n\nCopyright \\(c\\) 2026 The zelkerrorLog developers\n" "LICENSE")

# What each program and library imports, and from where.
file(GLOB_RECURSE binaries ${top}/*.exe ${top}/*.dll)
set(shipped)
foreach(binary IN LISTS binaries)
  get_filename_component(name ${binary} NAME)
  string(TOLOWER ${name} name)
  list(APPEND shipped ${name})
endforeach()
set(missing)
set(unstripped)
foreach(binary IN LISTS binaries)
  run(${OBJDUMP} -p ${binary})
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${output}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST shipped AND NOT dll IN_LIST system_dlls)
      file(RELATIVE_PATH shown ${top} ${binary})
      list(APPEND missing "${shown} imports ${dll}")
    endif()
  endforeach()
  run(${OBJDUMP} -h ${binary})
  if(output MATCHES "\\.debug_")
    list(APPEND unstripped ${binary})
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "the zip lacks DLLs that its files import:\n  ${missing}")
endif()
if(unstripped)
  message(FATAL_ERROR "the zip ships files with debugging sections: ${unstripped}")
endif()

# The licence of each third-party part, under licenses/.
foreach(pair libstdc++-6.dll=gcc-runtime libgcc_s_seh-1.dll=gcc-runtime libwinpthread-1.dll=winpthreads
    libpugixml.dll=pugixml zlib1.dll=zlib)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 dll)
  list(GET pair 1 licence)
  if(dll IN_LIST shipped AND NOT EXISTS ${top}/licenses/${licence}.txt)
    message(FATAL_ERROR "the zip ships ${dll} without licenses/${licence}.txt")
  endif()
endforeach()
foreach(part IN LISTS STATIC_PARTS)
  if(NOT part STREQUAL "none" AND NOT EXISTS ${top}/licenses/${part}.txt)
    message(FATAL_ERROR "the zip's files link ${part} in, but the zip lacks licenses/${part}.txt")
  endif()
endforeach()
file(READ ${top}/licenses/gcc-runtime.txt text)
expect("${text}" "GCC RUNTIME LIBRARY EXCEPTION" "licenses/gcc-runtime.txt")
if(NOT EXISTS ${top}/licenses/GPL-3.txt)
  message(FATAL_ERROR "the zip names the GPL version 3 for the GCC runtime but lacks licenses/GPL-3.txt")
endif()

# Wine switches its builtin copy of a DLL off with "name=n": only the zip's
# files can then be loaded. The system DLLs stay Wine's.
set(native)
foreach(name IN LISTS shipped)
  if(name MATCHES "\\.dll$" AND NOT name IN_LIST system_dlls)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    list(APPEND native ${name})
  endif()
endforeach()
# zelklog.exe imports zlib1.dll: a zip without it must fail here, not find
# Wine's.
list(APPEND native zlib1)
list(REMOVE_DUPLICATES native)
string(REPLACE ";" "," native "${native}")
set(native_only)
set(replaced FALSE)
foreach(item IN LISTS emulator)
  if(item MATCHES "^WINEDLLOVERRIDES=")
    list(APPEND native_only "${item}\\;${native}=n")
    set(replaced TRUE)
  else()
    list(APPEND native_only "${item}")
  endif()
endforeach()
if(NOT replaced)
  message(FATAL_ERROR "the emulator sets no WINEDLLOVERRIDES: ${EMULATOR}")
endif()

unset(ENV{WINEPATH})
unset(ENV{ZELK_DATA_DIR})
set(ENV{ZELK_USER_DATA_DIR} ${WORK}/user)
run(${native_only} ${bin}/zelklog.exe where)
expect("${output}" "error-code table: +[^\n]*ZelkErrorCodes.xml \\(loaded\\)" "zelklog.exe where")
run(${native_only} ${bin}/zelklog.exe lookup 1 12)
expect("${output}" "ZelkOrva.*Disk full" "zelklog.exe lookup 1 12")
file(MAKE_DIRECTORY ${WORK}/logs)
run(${native_only} ${bin}/zelklog.exe error --log Z:${WORK}/logs/setup.log --vendor 1 --status 12)
run(${native_only} ${bin}/zelklog.exe show Z:${WORK}/logs/setup.log)
expect("${output}" "VendorError +12 \\[Disk full\\]" "zelklog.exe show")

# The tour, built as a user of the zip alone would build it, beside the DLLs.
run(${CXX} -std=c++17 ${TOUR} -I${top}/include -L${top}/lib -lzelkerrorLog -lzelkutil
  -o ${bin}/setup_helper.exe)
string(REPLACE ";" "|" native_only "${native_only}")
run(${CMAKE_COMMAND} -DPROGRAM=${bin}/setup_helper.exe "-DEMULATOR=${native_only}" -DWORK=${WORK}/tour
  -DWINDOWS=1 -P ${CMAKE_CURRENT_LIST_DIR}/check-tour.cmake)
