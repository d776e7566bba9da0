# tag_listImportLibraries.cmake - on Windows, which import library each of
# the package's DLLs is linked through, by the ABI of the consuming compiler.
#
# The DLLs are built by mingw-w64 GCC and each comes with two import
# libraries: lib<name>.dll.a for GCC and Clang targeting mingw-w64, and
# <name>.lib for MSVC, clang-cl and clang in MSVC mode, which reach
# tag_list.dll through its members' MSVC names. The targets file names the
# .dll.a; an MSVC-ABI project is moved to the .lib here.

set(TAG_LIST_IMPORT_LIBRARIES "" CACHE STRING
  "Import libraries that tag_list's DLLs are linked through: MSVC (<name>.lib) or GNU (lib<name>.dll.a); empty chooses by the compiler")
set_property(CACHE TAG_LIST_IMPORT_LIBRARIES PROPERTY STRINGS "" MSVC GNU)

# Sets `out` to MSVC or GNU, or to "" for a compiler it cannot classify.
function(_tag_list_consumer_abi out)
  set(abi "")
  foreach(language IN ITEMS CXX C)
    if(abi OR NOT CMAKE_${language}_COMPILER_ID)
      continue()
    endif()
    if(MSVC OR CMAKE_${language}_SIMULATE_ID STREQUAL "MSVC"
        OR CMAKE_${language}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
      set(abi MSVC)
    elseif(MINGW OR CMAKE_${language}_COMPILER_ID MATCHES "^(GNU|Clang)$")
      set(abi GNU)
    endif()
  endforeach()
  set(${out} ${abi} PARENT_SCOPE)
endfunction()

# Points every configuration of `target` at <name>.lib beside lib<name>.dll.a.
function(_tag_list_use_msvc_import_library target)
  get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
  foreach(configuration IN LISTS configurations)
    get_target_property(gnu_library ${target} IMPORTED_IMPLIB_${configuration})
    string(REGEX REPLACE "/lib([^/]+)\\.dll\\.a$" "/\\1.lib" msvc_library "${gnu_library}")
    if(NOT EXISTS "${msvc_library}")
      set(tag_list_FOUND FALSE PARENT_SCOPE)
      set(tag_list_NOT_FOUND_MESSAGE
        "${target}: the MSVC import library ${msvc_library} is missing" PARENT_SCOPE)
      return()
    endif()
    set_target_properties(${target} PROPERTIES
      IMPORTED_IMPLIB_${configuration} "${msvc_library}")
  endforeach()
endfunction()

if(TAG_LIST_IMPORT_LIBRARIES)
  set(_tag_list_abi ${TAG_LIST_IMPORT_LIBRARIES})
else()
  _tag_list_consumer_abi(_tag_list_abi)
endif()

if(_tag_list_abi STREQUAL "MSVC")
  foreach(_tag_list_target IN ITEMS tag_list::tag_list tag_list::storage_manager tag_list::zqkernel)
    # tag_list::storage_manager is an interface target when the application
    # built the library against a storage manager of its own.
    get_target_property(_tag_list_type ${_tag_list_target} TYPE)
    if(_tag_list_type STREQUAL "SHARED_LIBRARY")
      _tag_list_use_msvc_import_library(${_tag_list_target})
    endif()
  endforeach()
elseif(NOT _tag_list_abi STREQUAL "GNU")
  if(TAG_LIST_IMPORT_LIBRARIES)
    set(_tag_list_problem "TAG_LIST_IMPORT_LIBRARIES is '${TAG_LIST_IMPORT_LIBRARIES}', not MSVC or GNU")
  else()
    string(CONCAT _tag_list_problem "cannot tell which import libraries the compiler "
      "'${CMAKE_CXX_COMPILER_ID}${CMAKE_C_COMPILER_ID}' reads")
  endif()
  get_target_property(_tag_list_configurations tag_list::tag_list IMPORTED_CONFIGURATIONS)
  list(GET _tag_list_configurations 0 _tag_list_configuration)
  get_target_property(_tag_list_library tag_list::tag_list
    IMPORTED_IMPLIB_${_tag_list_configuration})
  get_filename_component(_tag_list_library_dir "${_tag_list_library}" DIRECTORY)
  message(WARNING "tag_list: ${_tag_list_problem}; linking the GNU import "
    "libraries, such as ${_tag_list_library_dir}/libtag_list.dll.a (mingw-w64 GCC, Clang). "
    "An MSVC-ABI compiler (MSVC, clang-cl, clang in MSVC mode) needs "
    "${_tag_list_library_dir}/tag_list.lib and its siblings: set "
    "TAG_LIST_IMPORT_LIBRARIES to MSVC or GNU to choose.")
endif()
