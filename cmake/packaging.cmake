# Packages of the installed tree, made by `cpack` in a build directory: for
# Linux a runtime and a development Debian package (cmake/debian.cmake), for
# Windows a ZIP of what `cmake --install` puts in place: the DLLs with both
# import libraries of each (.dll.a and .lib), the headers, the CMake package,
# tag_list.pc, and README, CHANGELOG and LICENSE.

set(CPACK_PACKAGE_NAME tag_list)
set(CPACK_PACKAGE_VENDOR "the tag_list developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "A growable list of 32-bit tags for the modules of one application")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  include(cmake/debian.cmake)
endif()

include(CPack)
