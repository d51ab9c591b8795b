# The project's warnings, for its own targets only (not for GoogleTest's
# source, which the Windows build compiles too). ZELK_WERROR turns them into
# errors; make test switches it on.
option(ZELK_WERROR "Treat the project's compiler warnings as errors" OFF)

add_library(zelk_warnings INTERFACE)
target_compile_options(zelk_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(ZELK_WERROR)
  target_compile_options(zelk_warnings INTERFACE -Werror)
endif()
if(ZELK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12's flow analysis under the sanitizers reports uninitialized reads
  # inside libstdc++'s <regex> that plain builds do not; plain builds keep it.
  target_compile_options(zelk_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
