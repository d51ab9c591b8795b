# cmake -DSOURCE=<tree> -DWORK=<folder> -DGENERATOR=... -DJOBS=n -P check-deb.cmake
# Builds the Debian packages as `make package` does (the package-linux
# preset's settings, read from CMakePresets.json), lets lintian check them,
# unpacks them into a scratch root with dpkg -x and runs the tool installed
# there: it must find the table in the root's /usr/share/zelk through the
# multiarch library folder, and nothing may carry a run path.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE WORK GENERATOR JOBS)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)

# The preset's cache variables, so that this build is the one make package makes.
file(READ ${SOURCE}/CMakePresets.json presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(options)
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  if(name STREQUAL "package-linux")
    string(JSON vars GET "${presets}" configurePresets ${i} cacheVariables)
    string(JSON nvars LENGTH "${vars}")
    math(EXPR vlast "${nvars} - 1")
    foreach(v RANGE ${vlast})
      string(JSON key MEMBER "${vars}" ${v})
      string(JSON value GET "${vars}" ${key})
      list(APPEND options "-D${key}=${value}")
    endforeach()
  endif()
endforeach()
if(NOT options)
  message(FATAL_ERROR "CMakePresets.json has no package-linux preset")
endif()

# The build folder stays between runs, so a rerun only rebuilds what changed.
set(build ${WORK}/build)
set(packages ${WORK}/packages)
set(root ${WORK}/root)
file(REMOVE_RECURSE ${packages} ${root})
file(MAKE_DIRECTORY ${WORK})
run(${CMAKE_COMMAND} -C ${SOURCE}/packaging/debian/buildflags.cmake -S ${SOURCE} -B ${build} -G ${GENERATOR} ${options})
run(${CMAKE_COMMAND} --build ${build} -j ${JOBS})
run(cpack -G DEB --config ${build}/CPackConfig.cmake -B ${packages}
    -D CPACK_OUTPUT_FILE_PREFIX=${packages})
file(GLOB debs ${packages}/*.deb)
list(LENGTH debs ndebs)
if(NOT ndebs EQUAL 3)
  message(FATAL_ERROR "expected the runtime, development and tool packages, got: ${debs}")
endif()
# lintian at its most demanding: any tag fails (overrides, with their
# reasons, live in packaging/debian/).
run(lintian -I -E --pedantic --fail-on error,warning,info,pedantic ${debs})

foreach(deb IN LISTS debs)
  run(dpkg-deb -x ${deb} ${root})
endforeach()
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
  OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(libdir ${root}/usr/lib/${multiarch})
foreach(file ${libdir}/libzelkerrorLog.so.1 ${libdir}/libzelkutil.so.1 ${root}/usr/bin/zelklog
    ${root}/usr/share/zelk/ZelkErrorCodes.xml ${root}/usr/share/man/man1/zelklog.1.gz
    ${root}/usr/share/bash-completion/completions/zelklog ${root}/usr/share/zelk/lnav/zelk.json
    ${root}/usr/share/doc/libzelkerrorlog-dev/README.md
    ${libdir}/cmake/zelkerrorLog/zelkerrorLogConfig.cmake ${libdir}/pkgconfig/zelkerrorLog.pc)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the packages do not install ${file}")
  endif()
endforeach()

# A system library folder needs no run path, and the .pc file gives none.
foreach(binary ${root}/usr/bin/zelklog ${libdir}/libzelkerrorLog.so.1 ${libdir}/libzelkutil.so.1)
  run(readelf -d ${binary})
  if(output MATCHES "RUNPATH|RPATH")
    message(FATAL_ERROR "${binary} carries a run path:\n${output}")
  endif()
endforeach()
file(READ ${libdir}/pkgconfig/zelkerrorLog.pc pc)
if(pc MATCHES "rpath")
  message(FATAL_ERROR "zelkerrorLog.pc gives a run path:\n${pc}")
endif()
# The system prefix is named, so that the flags carry no ../ path.
expect("${pc}" "(^|\n)prefix=/usr\n" "zelkerrorLog.pc")
expect("${pc}" "\nincludedir=\\\${prefix}/include\n" "zelkerrorLog.pc")

# One summary of its own for each package; the runtime package calls no
# ldconfig from a maintainer script (its trigger does) and has a symbols file.
set(summaries)
foreach(deb IN LISTS debs)
  run(dpkg-deb -f ${deb} Description)
  string(REGEX MATCH "^[^\n]*" summary "${output}")
  if(summary IN_LIST summaries)
    message(FATAL_ERROR "two packages share the summary '${summary}'")
  endif()
  list(APPEND summaries "${summary}")
  run(dpkg-deb -I ${deb})
  if(output MATCHES "postinst|postrm")
    message(FATAL_ERROR "${deb} has maintainer scripts:\n${output}")
  endif()
  if(deb MATCHES "/libzelkerrorlog[0-9]+_")
    expect("${output}" " symbols" "the runtime package's control files")
    run(dpkg-deb -I ${deb} shlibs)
    expect("${output}" "^libzelkerrorLog 1 libzelkerrorlog1 \\(>= " "the runtime package's shlibs")
    run(dpkg-deb -I ${deb} triggers)
    expect("${output}" "activate-noawait ldconfig" "the runtime package's triggers")
  endif()
endforeach()
# Every package carries the project's licence.
foreach(package libzelkerrorlog1 libzelkerrorlog-dev zelklog)
  file(READ ${root}/usr/share/doc/${package}/copyright copyright)
  expect("${copyright}" "\nFiles: \\*\nCopyright: 2026 The zelkerrorLog developers\nLicense: Expat\n"
    "${package}'s copyright")
endforeach()

# The installed tool, with nothing pointing it at the table: the library
# finds the root's /usr/share/zelk from its own folder.
unset(ENV{ZELK_DATA_DIR})
set(ENV{LD_LIBRARY_PATH} ${libdir})
set(ENV{ZELK_USER_DATA_DIR} ${WORK}/user)
file(REAL_PATH ${root}/usr/share/zelk/ZelkErrorCodes.xml table)
run(${root}/usr/bin/zelklog where)
expect("${output}" "error-code table: +${table} \\(loaded\\)" "zelklog where")
run(${root}/usr/bin/zelklog lookup 1 12)
expect("${output}" "ZelkOrva.*Disk full" "zelklog lookup 1 12")
file(MAKE_DIRECTORY ${WORK}/logs)
run(${root}/usr/bin/zelklog error --log ${WORK}/logs/setup.log --vendor 1 --status 12 --version 2.5.1)
file(READ ${WORK}/logs/setup.log log)
expect("${log}" "\tVendorID=1 \\[ZelkOrva\\]\n.*\tVendorError=12 \\[Disk full\\]\n.*\tZelkOrva=2.5.1\n"
  "the error record of the installed tool")

# The man page renders, with a section for each command.
run(man -l --warnings -P cat ${root}/usr/share/man/man1/zelklog.1.gz)
expect("${output}" "zelklog show" "man -l zelklog.1.gz")
