# What the package checks share (include() it after setting WORK):
#   run(command args...)  runs a command in WORK; its output lands in
#                         `output`, and a failure stops the check with it.
#   expect(text pattern what)  stops the check unless text matches pattern.

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
    WORKING_DIRECTORY ${WORK})
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " text "${ARGV}")
    message(FATAL_ERROR "failed (${rc}): ${text}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()
