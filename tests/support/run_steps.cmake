# tests/support/run_steps.cmake - for the scripts that build projects apart:
# run(<command> [args...]) runs one step and stops the script, with the
# step's output, when it fails.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
  message(STATUS "${output}")
endfunction()
