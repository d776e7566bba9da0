# cmake/version_resource.cmake - a version resource in each DLL: file and
# product version from the project's, product name, description and
# copyright, compiled by the resource compiler (windres for mingw-w64).

enable_language(RC)

# The copyright line of the licence, so that the two never disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TAG_LIST_RESOURCE_COPYRIGHT
  REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT TAG_LIST_RESOURCE_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line that starts with 'Copyright '")
endif()

function(tag_list_add_version_resource target description)
  get_target_property(TAG_LIST_RESOURCE_NAME ${target} OUTPUT_NAME)
  if(NOT TAG_LIST_RESOURCE_NAME)
    set(TAG_LIST_RESOURCE_NAME ${target})
  endif()
  set(TAG_LIST_RESOURCE_FILE ${TAG_LIST_RESOURCE_NAME}.dll)
  set(TAG_LIST_RESOURCE_DESCRIPTION "${description}")
  set(resource ${PROJECT_BINARY_DIR}/version/${TAG_LIST_RESOURCE_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

tag_list_add_version_resource(tag_list "tag_list: a growable list of 32-bit tags")
if(NOT TAG_LIST_STORAGE_MANAGER)
  tag_list_add_version_resource(tag_list_storage_manager "tag_list's storage manager")
endif()
tag_list_add_version_resource(tag_list_zqkernel "tag_list's kernel library")
