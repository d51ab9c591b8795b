# cmake -C packaging/debian/buildflags.cmake: the compiler and linker flags of
# a Debian package build (dpkg-buildflags), with every hardening feature on:
# fortified C library calls, stack protector, read-only relocations and
# immediate binding (-z now).
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(pair CFLAGS=C CXXFLAGS=CXX)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 flags)
  list(GET pair 1 lang)
  execute_process(COMMAND dpkg-buildflags --get ${flags} OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-buildflags --get CPPFLAGS OUTPUT_VARIABLE cppflags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(CMAKE_${lang}_FLAGS "${value} ${cppflags}" CACHE STRING "dpkg-buildflags" FORCE)
endforeach()
execute_process(COMMAND dpkg-buildflags --get LDFLAGS OUTPUT_VARIABLE ldflags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${ldflags}" CACHE STRING "dpkg-buildflags" FORCE)
endforeach()
