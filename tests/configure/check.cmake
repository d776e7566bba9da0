# Configures the project in scratch folders with settings that must stop
# configure, or go on with a message, and checks what configure says: a
# missing GoogleTest with the tests on by default or asked for, a bad
# TAG_LIST_CHECKS, and a storage manager of the application's own that is
# static or missing.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -DCXX=<compiler> -P check.cmake

cmake_minimum_required(VERSION 3.25)

set(failures "")

# configure(<name> <SUCCEEDS|FAILS> <text expected in the output> [options...]
#           [KEEP])
# configures in a fresh folder <name>, or with KEEP again in the one there.
function(configure name outcome expected)
  set(build ${WORK_DIR}/${name})
  if(KEEP IN_LIST ARGN)
    list(REMOVE_ITEM ARGN KEEP)
  else()
    file(REMOVE_RECURSE ${build})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX} -DTAG_LIST_BUILD_BENCHMARKS=OFF ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")  # messages wrap
  if(outcome STREQUAL "SUCCEEDS" AND NOT result EQUAL 0)
    set(problem "failed")
  elseif(outcome STREQUAL "FAILS" AND result EQUAL 0)
    set(problem "succeeded")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      set(problem "did not say '${expected}'")
    endif()
  endif()
  if(DEFINED problem)
    set(failures "${failures}\n${name}: configure ${problem}:\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()

set(no_googletest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
configure(tests_by_default_without_googletest SUCCEEDS
  "Tests skipped: GoogleTest not found (Debian: libgtest-dev)" ${no_googletest})
configure(tests_asked_for_without_googletest FAILS
  "TAG_LIST_BUILD_TESTS is ON, but GoogleTest was not found. Install it (Debian: libgtest-dev)"
  ${no_googletest} -DTAG_LIST_BUILD_TESTS=ON)
# A build directory that took the default skips the tests at every
# configure, until the option is changed: switched off and on again, the
# tests count as asked for.
configure(tests_default_kept SUCCEEDS "Tests skipped" ${no_googletest})
configure(tests_default_kept SUCCEEDS "Tests skipped" ${no_googletest} KEEP)
configure(tests_default_kept SUCCEEDS "Configuring done" ${no_googletest} -DTAG_LIST_BUILD_TESTS=OFF KEEP)
configure(tests_default_kept FAILS "TAG_LIST_BUILD_TESTS is ON, but GoogleTest was not found"
  ${no_googletest} -DTAG_LIST_BUILD_TESTS=ON KEEP)
configure(unknown_checks_setting FAILS "TAG_LIST_CHECKS is 'maybe': give AUTO, ON or OFF"
  -DTAG_LIST_BUILD_TESTS=OFF -DTAG_LIST_CHECKS=maybe)

# Refused by name before anything is linked, so empty files serve.
file(MAKE_DIRECTORY ${WORK_DIR})
file(TOUCH ${WORK_DIR}/libstatic_sm.a)
configure(static_storage_manager FAILS "not a shared library: the list library must share one storage manager with the application"
  -DTAG_LIST_STORAGE_MANAGER=${WORK_DIR}/libstatic_sm.a)
configure(missing_storage_manager FAILS "which is neither a file nor a target of this build"
  -DTAG_LIST_STORAGE_MANAGER=${WORK_DIR}/libnowhere.so)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
