# cmake/msvc_abi.cmake - lets clients built with Microsoft's compiler link
# tag_list.dll, which mingw-w64 GCC builds.
#
# Both compilers call a member the same way on x64 Windows, so the DLL also
# exports every public member under its MSVC decorated name, as an alias of
# the GCC symbol (constructors excepted: see tag_list/msvc/members.cpp). The
# names are never written down by hand: tag_list/msvc/members.cpp calls every
# member, and is compiled once by GCC and once by clang for the MSVC ABI;
# cmake/msvc_exports.cmake pairs the names that each of its functions calls.
# From the pairs come the DLL's extra exports and tag_list.lib, the import
# library that MSVC's linker (or lld-link) reads, beside libtag_list.dll.a;
# storage_manager.lib and zqkernel.lib go beside it.

find_program(TAG_LIST_MSVC_CLANG NAMES clang++ clang++-14 REQUIRED
  DOC "clang++ that compiles for the MSVC ABI (--target=x86_64-pc-windows-msvc)")
find_program(TAG_LIST_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(TAG_LIST_LLVM_UNDNAME NAMES llvm-undname llvm-undname-14 REQUIRED)
find_program(TAG_LIST_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(TAG_LIST_MSVC_TARGET x86_64-pc-windows-msvc)

set(members_source ${PROJECT_SOURCE_DIR}/tag_list/msvc/members.cpp)
set(msvc_dir ${PROJECT_BINARY_DIR}/msvc)
# A custom command's compiler writes into this folder; Ninja makes the folders
# of a command's outputs, the Makefile generators do not.
file(MAKE_DIRECTORY ${msvc_dir})
set(TAG_LIST_MSVC_MEMBERS ${msvc_dir}/members.txt)
set(TAG_LIST_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/tag_list.lib)

# The probe as a GCC client sees it (dllimport, so every member is an import).
add_library(tag_list_gcc_member_probe OBJECT ${members_source})
target_include_directories(tag_list_gcc_member_probe PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(tag_list_gcc_member_probe PRIVATE -fno-access-control)
target_link_libraries(tag_list_gcc_member_probe PRIVATE tag_list_warnings)

# The probe as an MSVC client sees it.
set(msvc_probe ${msvc_dir}/members.obj)
set(msvc_probe_werror "")
if(TAG_LIST_WARNINGS_AS_ERRORS)
  set(msvc_probe_werror -Werror)
endif()
add_custom_command(OUTPUT ${msvc_probe}
  COMMAND ${TAG_LIST_MSVC_CLANG} --target=${TAG_LIST_MSVC_TARGET} -std=c++17 -O2
          -fno-exceptions -fno-access-control ${msvc_probe_werror} -I${PROJECT_SOURCE_DIR}
          -MD -MF ${msvc_probe}.d -c ${members_source} -o ${msvc_probe}
  DEPENDS ${members_source}
  DEPFILE ${msvc_probe}.d
  COMMENT "Compiling the member probe for the MSVC ABI"
  VERBATIM)

set(link_definitions ${msvc_dir}/tag_list_msvc.def)
set(import_definitions ${msvc_dir}/tag_list.lib.def)
add_custom_command(
  OUTPUT ${link_definitions} ${import_definitions} ${TAG_LIST_MSVC_MEMBERS}
  COMMAND ${CMAKE_COMMAND}
          -DGCC_PROBE=$<TARGET_OBJECTS:tag_list_gcc_member_probe>
          -DMSVC_PROBE=${msvc_probe}
          -DOBJDUMP=${TAG_LIST_LLVM_OBJDUMP} -DUNDNAME=${TAG_LIST_LLVM_UNDNAME}
          -DDLL_NAME=$<TARGET_FILE_NAME:tag_list>
          -DLINK_DEF=${link_definitions} -DIMPORT_DEF=${import_definitions}
          -DMEMBERS=${TAG_LIST_MSVC_MEMBERS}
          -P ${PROJECT_SOURCE_DIR}/cmake/msvc_exports.cmake
  DEPENDS ${msvc_probe} $<TARGET_OBJECTS:tag_list_gcc_member_probe>
          ${PROJECT_SOURCE_DIR}/cmake/msvc_exports.cmake
  COMMENT "Pairing TAG_LIST's GCC and MSVC names"
  VERBATIM)

# The constructors that return `this`, and the aliases.
target_sources(tag_list PRIVATE ${members_source} ${link_definitions})

add_custom_command(OUTPUT ${TAG_LIST_MSVC_IMPORT_LIBRARY}
  COMMAND ${TAG_LIST_LLVM_DLLTOOL} -m i386:x86-64 -d ${import_definitions}
          -l ${TAG_LIST_MSVC_IMPORT_LIBRARY}
  DEPENDS ${import_definitions}
  COMMENT "Writing tag_list.lib, the import library for MSVC clients"
  VERBATIM)
set(TAG_LIST_MSVC_IMPORT_LIBRARIES ${TAG_LIST_MSVC_IMPORT_LIBRARY})

# The storage manager and the kernel library export C functions, whose names
# are the same in both ABIs: their MSVC import libraries come straight from
# the export list that the linker writes beside each DLL.
function(tag_list_add_msvc_import_library target)
  get_target_property(name ${target} OUTPUT_NAME)
  set(export_list ${msvc_dir}/${name}.def)
  set(import_library ${PROJECT_BINARY_DIR}/${name}.lib)
  target_link_options(${target} PRIVATE "LINKER:--output-def,${export_list}")
  add_custom_command(OUTPUT ${import_library}
    COMMAND ${TAG_LIST_LLVM_DLLTOOL} -m i386:x86-64 -D $<TARGET_FILE_NAME:${target}>
            -d ${export_list} -l ${import_library}
    DEPENDS ${target}
    COMMENT "Writing ${name}.lib, the import library for MSVC clients"
    VERBATIM)
  set(TAG_LIST_MSVC_IMPORT_LIBRARIES ${TAG_LIST_MSVC_IMPORT_LIBRARIES} ${import_library}
    PARENT_SCOPE)
endfunction()

if(NOT TAG_LIST_STORAGE_MANAGER)
  tag_list_add_msvc_import_library(tag_list_storage_manager)
endif()
tag_list_add_msvc_import_library(tag_list_zqkernel)

add_custom_target(tag_list_msvc_import_libraries ALL
  DEPENDS ${TAG_LIST_MSVC_IMPORT_LIBRARIES} tag_list)

if(TAG_LIST_INSTALL)
  install(FILES ${TAG_LIST_MSVC_IMPORT_LIBRARIES} DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
  # The package's targets name the .dll.a; this moves MSVC-ABI projects to
  # the .lib.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/tag_listImportLibraries.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list COMPONENT development)
endif()
