# tests/check_exports.cmake - fails unless the library exports TAG_LIST's
# members and nothing else: no pool, no header record, no helper, no piece
# of the standard library.
#
#   cmake -DLIBRARY=<file> -DFORMAT=pe|elf -DLISTER=<objdump or nm>
#         -DDEMANGLER=<c++filt> [-DMSVC_DEMANGLER=<llvm-undname>
#         -DMSVC_MEMBERS=<members.txt>] -P check_exports.cmake
#
# A DLL that also serves MSVC clients (cmake/msvc_abi.cmake) must export
# each member that it exports under its GCC name under its MSVC name as well,
# as paired in MSVC_MEMBERS, and no MSVC name without its GCC one. Private
# members keep their GCC name only.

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

# The demangled forms of `names`, in order.
function(demangle out demangler)
  if(NOT ARGN)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${demangler} ${ARGN}
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${demangler} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

exported_names(mangled)
# MSVC's decorated names start with '?', GCC's with _Z.
set(msvc_exports ${mangled})
list(FILTER msvc_exports INCLUDE REGEX "^\\?")
list(FILTER mangled EXCLUDE REGEX "^\\?")
demangle(demangled ${DEMANGLER} ${mangled})
list(JOIN demangled "\n" demangled_text)

set(strangers ${demangled})
list(FILTER strangers EXCLUDE REGEX "^TAG_LIST::")
if(msvc_exports)
  if(NOT MSVC_DEMANGLER)
    message(FATAL_ERROR "MSVC names exported, but no MSVC_DEMANGLER to read them")
  endif()
  # llvm-undname prints each name, its undecorated form and a blank line.
  demangle(undecorated ${MSVC_DEMANGLER} ${msvc_exports})
  list(FILTER undecorated EXCLUDE REGEX "^\\?")
  list(FILTER undecorated EXCLUDE REGEX "^(public|protected|private): [^(]*TAG_LIST::")
  list(APPEND strangers ${undecorated})
endif()
if(strangers)
  list(JOIN strangers "\n  " strangers)
  message(FATAL_ERROR "exported, but not a member of TAG_LIST:\n  ${strangers}")
endif()

if(MSVC_MEMBERS)
  # "<access> <MSVC name> <GCC name>" per member.
  file(STRINGS ${MSVC_MEMBERS} pairs)
  set(paired_gcc "")
  set(public_msvc "")
  foreach(pair IN LISTS pairs)
    string(REPLACE " " ";" fields "${pair}")
    list(GET fields 0 access)
    list(GET fields 1 msvc)
    list(GET fields 2 gcc)
    list(APPEND paired_gcc ${gcc})
    if(access STREQUAL "public")
      list(APPEND public_msvc "${msvc}")
    endif()
  endforeach()
  # Demangled, the complete- and base-object constructors (and destructors)
  # of GCC are one member, as in MSVC.
  demangle(paired_members ${DEMANGLER} ${paired_gcc})
  set(unpaired ${demangled})
  list(REMOVE_ITEM unpaired ${paired_members})
  if(unpaired)
    list(REMOVE_DUPLICATES unpaired)
    list(JOIN unpaired "\n  " unpaired)
    message(FATAL_ERROR "exported without an MSVC name (add a probe_ function "
      "for each to tag_list/msvc/members.cpp):\n  ${unpaired}")
  endif()
  set(missing ${paired_members})
  list(REMOVE_ITEM missing ${demangled})
  set(missing_msvc ${public_msvc})
  list(REMOVE_ITEM missing_msvc ${msvc_exports})
  set(unexpected_msvc ${msvc_exports})
  list(REMOVE_ITEM unexpected_msvc ${public_msvc})
  if(missing OR missing_msvc OR unexpected_msvc)
    message(FATAL_ERROR "exports differ from the paired members:\n"
      "  not exported under the GCC name: ${missing}\n"
      "  not exported under the MSVC name: ${missing_msvc}\n"
      "  exported under an MSVC name, but unpaired: ${unexpected_msvc}")
  endif()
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
list(LENGTH msvc_exports msvc_count)
message(STATUS "${count} GCC and ${msvc_count} MSVC exports, all members of TAG_LIST")
