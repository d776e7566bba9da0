# tests/debugger/check_gdb.cmake - runs gdb in batch mode on gdb_subject and
# checks how the pretty-printer shows each list.
#
#   cmake -DGDB=<gdb> -DPROGRAM=<gdb_subject> -DSCRIPT=<tag_list_gdb.py> -P check_gdb.cmake
#   cmake -DGDB=<gdb> -DPROGRAM=<gdb_subject> -DBUILD_DIR=<build> -DINSTALL_PREFIX=<prefix>
#         -DLIBDIR=<lib> -DDATADIR=<share> -P check_gdb.cmake
#
# With SCRIPT, gdb sources the printer by hand. With INSTALL_PREFIX, the
# build is installed there first and nothing is sourced: the program runs on
# the installed library, and gdb must find the printer where it looks for
# that library's auto-load script, <datadir>/gdb/auto-load/<library path>.

cmake_minimum_required(VERSION 3.25)

set(setup "")
if(SCRIPT)
  list(APPEND setup -ex "source ${SCRIPT}")
elseif(INSTALL_PREFIX)
  file(REMOVE_RECURSE ${INSTALL_PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${INSTALL_PREFIX}
    OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
  endif()
  # gdb's own data directory is not this prefix: point it there, as a user
  # of a private prefix would (an install under /usr needs nothing).
  list(APPEND setup
    -iex "add-auto-load-scripts-directory ${INSTALL_PREFIX}/${DATADIR}/gdb/auto-load"
    -iex "add-auto-load-safe-path ${INSTALL_PREFIX}"
    -ex "set environment LD_LIBRARY_PATH ${INSTALL_PREFIX}/${LIBDIR}")
else()
  message(FATAL_ERROR "give SCRIPT or INSTALL_PREFIX")
endif()

# What each print must show, in order.
set(expected
  "TAG_LIST \\(empty handle\\)"
  "TAG_LIST of 3 tags in 4 slots = {\\[0\\] = 11, \\[2\\] = 33, \\[3\\] = -44}"
  "TAG_LIST of 3 tags = {1201, 1207, 1313}"
  "TAG_LIST of 0 tags in 1 slot"
  # Every tenth tag removed; the default limit of 200 elements cuts it.
  "TAG_LIST of 2700 tags in 3000 slots = {\\[0\\] = 1, \\[1\\] = 2, .*, \\[220\\] = 221, \\[221\\] = 222\\.\\.\\.}"
  "TAG_LIST of 2700 tags in 3000 slots = {\\[0\\] = 1, \\[1\\] = 2, \\[2\\] = 3\\.\\.\\.}"
  # A header whose high index was overwritten is named, not walked.
  "TAG_LIST \\(damaged header at 0x[0-9a-f]+: -6 slots, 3 tags\\)")

execute_process(
  COMMAND ${GDB} -nx -batch ${setup}
          -ex "break inspect" -ex "run"
          -ex "print fresh" -ex "print holed" -ex "print packed" -ex "print emptied"
          -ex "print indexed" -ex "set print elements 3" -ex "print indexed"
          -ex "set var *(int*)(*(long*)&holed) = -7" -ex "print holed"
          -ex "kill"
          ${PROGRAM}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
  TIMEOUT 120)

string(REGEX MATCHALL "\\$[0-9]+ = [^\n]*" printed "${output}")
list(LENGTH printed count)
list(LENGTH expected wanted)
set(failures "")
foreach(i RANGE 1 ${wanted})
  math(EXPR at "${i} - 1")
  list(GET expected ${at} pattern)
  if(i GREATER count)
    string(APPEND failures "  print ${i}: nothing printed\n")
    continue()
  endif()
  list(GET printed ${at} line)
  if(NOT line MATCHES "^\\$${i} = ${pattern}$")
    string(APPEND failures "  print ${i}: ${line}\n    expected: ${pattern}\n")
  endif()
endforeach()
if(failures OR NOT result EQUAL 0)
  message(FATAL_ERROR "gdb (exit ${result}) printed the lists otherwise:\n${failures}"
    "gdb's output:\n${output}\n${errors}")
endif()
message(STATUS "gdb printed all ${wanted} lists as expected")
