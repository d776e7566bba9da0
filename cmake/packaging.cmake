# Packages of the installed tree, made by `cpack` in a build directory: a
# Debian package for Linux, a ZIP for Windows. Each holds what
# `cmake --install` puts in place: the three libraries (on Windows the DLLs,
# both import libraries and tag_list.lib), the headers, the CMake package
# and tag_list.pc.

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
  # Debian package names take no underscore.
  set(CPACK_DEBIAN_PACKAGE_NAME libtag-list)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the tag_list developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
