# Installs the library, its public headers and a CMake package, together with
# the platform stand-ins it loads at run time.

include(CMakePackageConfigHelpers)

install(TARGETS tag_list EXPORT tag_list_targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES tag_list/tag_list.h tag_list/tag_list_export.h
  ${PROJECT_BINARY_DIR}/include/tag_list/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tag_list)

# The stand-ins go beside the library, where it looks for them.
install(TARGETS storage_manager zqkernel
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(EXPORT tag_list_targets
  NAMESPACE tag_list::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list)
configure_package_config_file(cmake/tag_listConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tag_listConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tag_listConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tag_listConfig.cmake
  ${PROJECT_BINARY_DIR}/tag_listConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tag_list)
