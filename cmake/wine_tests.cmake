# cmake/wine_tests.cmake - runs each test run inside one warm Wine session.
#
# A Wine process that finds no Wine server starts one, with Wine's services,
# and those inherit its output pipes: ctest would then wait seconds for every
# test to let go of them. So ctest starts the session itself before the tests
# (and before GoogleTest discovery, which runs the executables too), with
# its output in a file, and ends it afterwards.

get_filename_component(wine_dir ${WINE64_LOADER} DIRECTORY)
find_program(WINESERVER NAMES wineserver wineserver64 HINTS ${wine_dir} REQUIRED)

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_session.cmake.in
  ${PROJECT_BINARY_DIR}/wine_session.cmake @ONLY)

set(wine_session "\\\"${CMAKE_COMMAND}\\\" -P \\\"${PROJECT_BINARY_DIR}/wine_session.cmake\\\"")
file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_PRE_TEST \"${wine_session} start\")\n"
  "set(CTEST_CUSTOM_POST_TEST \"${wine_session} stop\")\n")
