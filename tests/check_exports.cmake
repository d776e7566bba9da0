# tests/check_exports.cmake - fails unless the library exports TAG_LIST's
# members and nothing else: no pool, no header record, no helper, no piece
# of the standard library.
#
#   cmake -DLIBRARY=<file> -DFORMAT=pe|elf -DLISTER=<objdump or nm>
#         -DDEMANGLER=<c++filt> -P check_exports.cmake

cmake_minimum_required(VERSION 3.25)

# The mangled names of the exported symbols, from the export table of a DLL
# or the defined dynamic symbols of an ELF shared object.
function(exported_names out)
  if(FORMAT STREQUAL "pe")
    execute_process(COMMAND ${LISTER} -p ${LIBRARY}
      OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    # Lines of the form "\t[   3] name" after the table's heading. The
    # brackets go first: CMake lists do not split inside them.
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[[ 0-9]+\\] [^\n]+\n)*"
      table "${listing}")
    string(REPLACE "[Ordinal/Name Pointer] Table\n" "" table "${table}")
    string(REGEX REPLACE "\t\\[[ 0-9]+\\] " "" table "${table}")
  else()
    execute_process(COMMAND ${LISTER} -D --defined-only ${LIBRARY}
      OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    # Lines of the form "0000000000001234 T name".
    string(REGEX REPLACE "[0-9a-fA-F]* *[A-Za-z] ([^\n]+)" "\\1" table "${listing}")
  endif()
  string(REGEX MATCHALL "[^\n]+" names "${table}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${LISTER} could not read ${LIBRARY}")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

exported_names(mangled)
execute_process(COMMAND ${DEMANGLER} ${mangled}
  OUTPUT_VARIABLE demangled_text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DEMANGLER} failed")
endif()
string(REGEX MATCHALL "[^\n]+" demangled "${demangled_text}")

set(strangers ${demangled})
list(FILTER strangers EXCLUDE REGEX "^TAG_LIST::")
if(strangers)
  list(JOIN strangers "\n  " strangers)
  message(FATAL_ERROR "exported, but not a member of TAG_LIST:\n  ${strangers}")
endif()

# An empty or misread table would pass the check above. Both forms of the
# comparison must be there: clients built before the const forms call the
# others.
foreach(member "TAG_LIST::TAG_LIST()" "TAG_LIST::~TAG_LIST()" "TAG_LIST::add(int)"
    "TAG_LIST::operator==(TAG_LIST&)" "TAG_LIST::operator!=(TAG_LIST&)"
    "TAG_LIST::operator==(TAG_LIST const&) const"
    "TAG_LIST::operator!=(TAG_LIST const&) const")
  if(NOT member IN_LIST demangled)
    message(FATAL_ERROR "${member} is not exported; exports read:\n${demangled_text}")
  endif()
endforeach()

list(LENGTH demangled count)
message(STATUS "${count} exports, all members of TAG_LIST")
