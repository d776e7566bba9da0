# cmake/googletest.cmake - whether the test suites can be built: GoogleTest
# from the system, or in a cross build its sources, which
# cmake/cross_testing.cmake builds for the target. Without it the tests are
# skipped, unless they were asked for.

if(CMAKE_CROSSCOMPILING)
  set(TAG_LIST_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target")
  if(EXISTS ${TAG_LIST_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(tag_list_googletest_found ON)
  endif()
  set(tag_list_googletest_package "googletest, or set TAG_LIST_GOOGLETEST_SOURCE")
else()
  find_package(GTest QUIET)
  set(tag_list_googletest_found ${GTest_FOUND})
  set(tag_list_googletest_package libgtest-dev)
endif()

if(NOT tag_list_googletest_found)
  if(tag_list_tests_requested)
    message(FATAL_ERROR "TAG_LIST_BUILD_TESTS is ON, but GoogleTest was not found. "
      "Install it (Debian: ${tag_list_googletest_package}), or configure with "
      "-DTAG_LIST_BUILD_TESTS=OFF.")
  endif()
  message(STATUS "Tests skipped: GoogleTest not found (Debian: ${tag_list_googletest_package})")
  set(TAG_LIST_BUILD_TESTS OFF)
endif()
