# cmake/debian.cmake - the Debian packages that cpack makes of a native
# build, from the components of the install rules:
#   libtag-list1     (runtime)      the three shared libraries under their
#                                   SONAMEs, with a shlibs file and an
#                                   ldconfig trigger
#   libtag-list-dev  (development)  the headers, the .so links, the CMake
#                                   package and tag_list.pc; depends on the
#                                   runtime at the same version
# Each has its copyright file and Debian changelog, installed only into the
# packages. Dependencies on the C and C++ runtimes come from dpkg-shlibdeps,
# which reads the libraries whatever compiler made them. The libraries land
# in the multiarch folder when the build is configured for the prefix /usr.

set(TAG_LIST_DEBIAN_MAINTAINER "tag_list maintainers <maintainers@tag-list.example>"
  CACHE STRING "The Debian packages' Maintainer, as 'Name <address>'")
if(NOT TAG_LIST_DEBIAN_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "TAG_LIST_DEBIAN_MAINTAINER is '${TAG_LIST_DEBIAN_MAINTAINER}': "
    "Debian wants 'Name <address>'.")
endif()
# The date of the release that PROJECT_VERSION names: set it with the version.
set(tag_list_release_date "Sun, 13 Dec 2026 12:00:00 +0000")
# The packaging's own revision of this upstream version.
set(tag_list_debian_revision 1)

set(package_version ${PROJECT_VERSION}-${tag_list_debian_revision})
set(runtime_package libtag-list${PROJECT_VERSION_MAJOR})
set(development_package libtag-list-dev)

# Debian's copyright and changelog files, one of each in every package.
set(debian_docs ${PROJECT_BINARY_DIR}/debian)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^MIT License\n+Copyright[^\n]*\n+" "" license_text "${license_text}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(cmake/debian/copyright.in ${debian_docs}/copyright @ONLY)
set(release_date ${tag_list_release_date})
configure_file(cmake/debian/changelog.in ${debian_docs}/changelog.Debian @ONLY)
find_program(TAG_LIST_GZIP gzip REQUIRED)
execute_process(COMMAND ${TAG_LIST_GZIP} -9nf ${debian_docs}/changelog.Debian
  COMMAND_ERROR_IS_FATAL ANY)
foreach(component runtime development)
  install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${${component}_package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# Each package's description opens with a synopsis of its own.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
configure_file(cmake/debian/pack_check.cmake.in ${debian_docs}/pack_check.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${debian_docs}/pack_check.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${tag_list_debian_revision})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAG_LIST_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MULTIARCH same)
set(CPACK_DEBIAN_PACKAGE_SOURCE tag-list)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The ldconfig trigger, and scripts of our own in place of those cpack would
# write to call ldconfig, which the trigger makes needless.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"growable lists of 32-bit tags for the modules of one application
TAG_LIST is a handle one pointer wide that an application's modules embed
and hand to each other. Small lists live in pooled 32-slot arrays searched
linearly; large ones move to persistent storage with a 256-bucket hash
index. Every failure is a result code.

This package holds the shared libraries: the list library, the storage
manager it allocates from, and the kernel library it releases kernel-owned
arrays with.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${development_package})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${runtime_package} (= ${package_version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"development files for the tag_list library
TAG_LIST is a handle one pointer wide that an application's modules embed
and hand to each other. Small lists live in pooled 32-slot arrays searched
linearly; large ones move to persistent storage with a 256-bucket hash
index. Every failure is a result code.

This package holds the headers, the links to build against, the CMake
package (find_package(tag_list)) and the pkg-config file tag_list.pc.")
