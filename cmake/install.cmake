# Installs the library, its public headers and a CMake package, together with
# the storage manager and the kernel library it loads at run time, and their
# client headers (tag_list::storage_manager, tag_list::zqkernel).

include(CMakePackageConfigHelpers)

# Two components, which the Debian packages follow: runtime (what a program
# loads) and development (what a build uses, the .so links included).
set(library_destinations
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

install(TARGETS tag_list EXPORT tag_list_targets ${library_destinations})
# The Debian packages carry the licence in their copyright files instead.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
if(WIN32)
  # The ZIP is a Windows developer's whole kit: what it is and what changed.
  install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
endif()
# Every header goes under include/tag_list/, where no other software's can
# collide with it. The storage-manager header is installed in either mode:
# it is also what an application's own storage manager compiles against.
install(FILES tag_list/tag_list.h tag_list/tag_list_export.h
  ${PROJECT_BINARY_DIR}/include/tag_list/version.h
  ${PROJECT_BINARY_DIR}/include/tag_list/storage_manager.h
  ${PROJECT_BINARY_DIR}/include/tag_list/kernel_memory.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tag_list COMPONENT development)

# The debugger views, gdb's pretty-printer and Visual Studio's natvis file,
# for loading by hand. gdb also loads the printer by itself from
# <datadir>/gdb/auto-load/<the library's absolute path>-gdb.py: the prefix in
# that path is read when installing, so --prefix and DESTDIR staging (the
# packages) put it where the library lands.
install(FILES debugger/tag_list_gdb.py debugger/tag_list.natvis
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tag_list COMPONENT development)
if(NOT WIN32)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(gdb_library_dir "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(gdb_library_dir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(FILES debugger/tag_list_gdb.py
    DESTINATION "${CMAKE_INSTALL_DATADIR}/gdb/auto-load${gdb_library_dir}"
    RENAME "libtag_list.so.${PROJECT_VERSION}-gdb.py" COMPONENT development)
endif()

# They go beside the library, where it looks for them. An application that
# brings its own storage manager installs that itself; tag_list::storage_manager
# in the package then names the application's library, as tag_list.pc does.
install(TARGETS tag_list_storage_manager tag_list_zqkernel EXPORT tag_list_targets
  ${library_destinations})

# pkg-config: the libraries the example client links, the list library, the
# storage manager and the kernel library. An application's own storage
# manager is named where it lies, with a RUNPATH to it: a client that calls
# it is loaded before the list library, whose RUNPATH would find it. (A
# target of a parent build is the parent's to name.)
set(pc_libraries -ltag_list)
if(NOT TAG_LIST_STORAGE_MANAGER)
  string(APPEND pc_libraries " -lstorage_manager")
elseif(NOT TARGET ${TAG_LIST_STORAGE_MANAGER})
  get_filename_component(own_sm_file ${TAG_LIST_STORAGE_MANAGER} ABSOLUTE)
  get_filename_component(own_sm_dir ${own_sm_file} DIRECTORY)
  get_filename_component(own_sm_name ${own_sm_file} NAME)
  if(NOT WIN32)
    string(APPEND pc_libraries " -Wl,-rpath,${own_sm_dir}")
  endif()
  if(own_sm_name MATCHES "^lib(.+)\\.so$")
    string(APPEND pc_libraries " -L${own_sm_dir} -l${CMAKE_MATCH_1}")
  else()
    string(APPEND pc_libraries " ${own_sm_file}")
  endif()
endif()
string(APPEND pc_libraries " -lzqkernel")
set(pc_directory ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${pc_directory}/ /prefix)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir "${pc_prefix_from_pcfiledir}")
configure_file(cmake/tag_list.pc.in ${PROJECT_BINARY_DIR}/tag_list.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tag_list.pc DESTINATION ${pc_directory}
  COMPONENT development)

install(EXPORT tag_list_targets
  NAMESPACE tag_list::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list COMPONENT development)
configure_package_config_file(cmake/tag_listConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tag_listConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tag_listConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tag_listConfig.cmake
  ${PROJECT_BINARY_DIR}/tag_listConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list COMPONENT development)
