# cmake/own_storage_manager.cmake - checks TAG_LIST_STORAGE_MANAGER, the
# application's own storage-manager library, before the list library is
# built against it.
#
# It must be a shared library, one copy in the process: a static archive
# would be linked into the list library as a private copy, whose areas and
# blocks the application never sees, and whose global state would take
# frees of blocks it never made. A file's folder goes into the list library's
# RUNPATH, so the library and its clients find it where it lies.

set(tag_list_own_sm ${TAG_LIST_STORAGE_MANAGER})
set(tag_list_own_sm_why "the list library must share one storage manager with the application, \
so TAG_LIST_STORAGE_MANAGER must name a shared library (a .so, or on Windows a DLL's import \
library); a static one would be copied into the list library, a second storage manager that \
the application never sees")

if(TARGET ${tag_list_own_sm})
  get_target_property(tag_list_own_sm_type ${tag_list_own_sm} TYPE)
  if(NOT tag_list_own_sm_type MATCHES "^(SHARED_LIBRARY|UNKNOWN_LIBRARY|INTERFACE_LIBRARY)$")
    message(FATAL_ERROR "TAG_LIST_STORAGE_MANAGER names the target ${tag_list_own_sm}, "
      "a ${tag_list_own_sm_type}: ${tag_list_own_sm_why}.")
  endif()
  return()  # CMake links and finds a target of the build itself
endif()

if(NOT EXISTS ${tag_list_own_sm} OR IS_DIRECTORY ${tag_list_own_sm})
  message(FATAL_ERROR "TAG_LIST_STORAGE_MANAGER is '${tag_list_own_sm}', which is neither "
    "a file nor a target of this build: give the full path of the application's "
    "storage-manager library (its .so, or on Windows its import library).")
endif()

get_filename_component(tag_list_own_sm_name ${tag_list_own_sm} NAME)
if(WIN32)
  set(tag_list_own_sm_shared "(\\.dll\\.a|\\.lib)$")
else()
  set(tag_list_own_sm_shared "\\.so(\\.[0-9]+)*$")
endif()
if(NOT tag_list_own_sm_name MATCHES "${tag_list_own_sm_shared}")
  message(FATAL_ERROR "TAG_LIST_STORAGE_MANAGER is '${tag_list_own_sm}', "
    "not a shared library: ${tag_list_own_sm_why}.")
endif()

if(NOT WIN32)
  get_filename_component(TAG_LIST_OWN_SM_DIR ${tag_list_own_sm} DIRECTORY)
  get_filename_component(TAG_LIST_OWN_SM_DIR ${TAG_LIST_OWN_SM_DIR} REALPATH)
endif()
