# cmake/cross_testing.cmake - what the test suite needs when it is built for
# another system and run through CMAKE_CROSSCOMPILING_EMULATOR.

# GoogleTest built for the target from TAG_LIST_GOOGLETEST_SOURCE (see
# cmake/googletest.cmake). The redirect makes the suite's find_package(GTest)
# take these targets, and SYSTEM keeps our warnings-as-errors away from
# GoogleTest's headers.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAG_LIST_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
  EXCLUDE_FROM_ALL SYSTEM)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
  "# GoogleTest is built in this tree by cmake/cross_testing.cmake.\n")

if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  include(${CMAKE_CURRENT_LIST_DIR}/wine_tests.cmake)
endif()
