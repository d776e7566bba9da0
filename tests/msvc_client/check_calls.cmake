# tests/msvc_client/check_calls.cmake - fails unless the MSVC-ABI client
# imports every public member that the DLL exports under an MSVC name.
#
#   cmake -DOBJECT=<client.obj> -DNM=<llvm-nm> -DMEMBERS=<members.txt>
#         -P check_calls.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} --undefined-only --format=just-symbols ${OBJECT}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${OBJECT}")
endif()
string(REGEX MATCHALL "__imp_[^\n]+" imports "${listing}")
list(TRANSFORM imports REPLACE "^__imp_" "")

# "<access> <MSVC name> <GCC name>" per member.
file(STRINGS ${MEMBERS} pairs REGEX "^public ")
set(uncalled "")
foreach(pair IN LISTS pairs)
  string(REPLACE " " ";" fields "${pair}")
  list(GET fields 1 msvc)
  if(NOT msvc IN_LIST imports)
    list(APPEND uncalled "${msvc}")
  endif()
endforeach()
if(uncalled)
  list(JOIN uncalled "\n  " uncalled)
  message(FATAL_ERROR "the MSVC-ABI client never calls:\n  ${uncalled}")
endif()
list(LENGTH pairs count)
message(STATUS "the MSVC-ABI client calls all ${count} public members")
