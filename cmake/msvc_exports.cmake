# cmake/msvc_exports.cmake - pairs the GCC and MSVC names of TAG_LIST's
# members, from tag_list/msvc/members.cpp compiled for each ABI.
#
#   cmake -DGCC_PROBE=<obj> -DMSVC_PROBE=<obj> -DOBJDUMP=<llvm-objdump>
#         -DUNDNAME=<llvm-undname> -DDLL_NAME=tag_list.dll -DLINK_DEF=<file>
#         -DIMPORT_DEF=<file> -DMEMBERS=<file> -P msvc_exports.cmake
#
# Each probe_ function of the probe calls exactly one member, so its one
# import names that member in the object's ABI. Writes:
#   LINK_DEF    the DLL's extra exports: each public MSVC name, as an alias of
#               the GCC symbol, or of the probe itself for a constructor
#   IMPORT_DEF  the same names, for the MSVC import library
#   MEMBERS     "<access> <MSVC name> <GCC name>" per member, for the checks

cmake_minimum_required(VERSION 3.25)

# Sets <prefix><probe> to the one member that each probe function imports,
# and <prefix>probes to the probes' names.
function(read_probe object prefix)
  execute_process(COMMAND ${OBJDUMP} -dr --no-show-raw-insn ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(probes "")
  set(probe "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(probe_[A-Za-z0-9_]+)>:$")
      set(probe ${CMAKE_MATCH_1})
      list(APPEND probes ${probe})
      set(imports_${probe} "")
    elseif(line MATCHES "^[0-9a-f]+ <")
      set(probe "")
    elseif(probe AND line MATCHES "IMAGE_REL_AMD64_[A-Z0-9]+[ \t]+__imp_([^ \t]+)$")
      list(APPEND imports_${probe} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(probe IN LISTS probes)
    list(REMOVE_DUPLICATES imports_${probe})
    list(LENGTH imports_${probe} count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${probe} in ${object} must call exactly one member of "
        "TAG_LIST; it imports: ${imports_${probe}}")
    endif()
    set(${prefix}${probe} "${imports_${probe}}" PARENT_SCOPE)
  endforeach()
  if(NOT probes)
    message(FATAL_ERROR "no probe_ function found in ${object}")
  endif()
  set(${prefix}probes ${probes} PARENT_SCOPE)
endfunction()

read_probe(${GCC_PROBE} gcc_)
read_probe(${MSVC_PROBE} msvc_)
if(NOT gcc_probes STREQUAL msvc_probes)
  message(FATAL_ERROR "the two compilations of the probe differ:\n"
    "GCC:  ${gcc_probes}\nMSVC: ${msvc_probes}")
endif()

set(link_def "EXPORTS\n")
set(import_def "LIBRARY ${DLL_NAME}\nEXPORTS\n")
set(members "")
set(seen "")
foreach(probe IN LISTS gcc_probes)
  set(gcc "${gcc_${probe}}")
  set(msvc "${msvc_${probe}}")
  if(msvc IN_LIST seen)
    message(FATAL_ERROR "${probe} calls ${msvc}, which another probe calls too")
  endif()
  list(APPEND seen "${msvc}")

  execute_process(COMMAND ${UNDNAME} "${msvc}" OUTPUT_VARIABLE undecorated
    RESULT_VARIABLE result)
  string(REGEX REPLACE "^[^\n]*\n([^\n]*).*" "\\1" signature "${undecorated}")
  if(NOT result EQUAL 0 OR NOT signature MATCHES "^(public|protected|private): .*TAG_LIST::")
    message(FATAL_ERROR "${probe}: ${msvc} is not a member of TAG_LIST (${signature})")
  endif()
  set(access ${CMAKE_MATCH_1})
  # The ABIs pass and return class objects by value differently (who makes
  # and destroys the copy, where the return slot goes): no alias can serve.
  if(signature MATCHES "(class|struct|union) [A-Za-z0-9_:<>]+( const)?( volatile)?( __cdecl|,|\\))")
    message(FATAL_ERROR "${signature} takes or returns a class by value: "
      "an MSVC client needs a thunk for it, not an alias")
  endif()
  string(APPEND members "${access} ${msvc} ${gcc}\n")
  if(NOT access STREQUAL "public")
    continue()
  endif()

  # An MSVC constructor returns `this`; the probe constructs and returns it.
  if(msvc MATCHES "^\\?\\?0")
    set(target ${probe})
  else()
    set(target ${gcc})
  endif()
  string(APPEND link_def "    \"${msvc}\" = ${target}\n")
  string(APPEND import_def "    \"${msvc}\"\n")
endforeach()

file(WRITE ${LINK_DEF} "${link_def}")
file(WRITE ${IMPORT_DEF} "${import_def}")
file(WRITE ${MEMBERS} "${members}")
