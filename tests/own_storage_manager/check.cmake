# Builds a tiny storage manager apart, then the list library against it with
# TAG_LIST_STORAGE_MANAGER, and runs a client: the list must use the tiny
# one, and ours must be neither built nor installed.
#
#   cmake -DSOURCE_DIR=<repository> -DINCLUDE_DIR=<folder holding tag_list/>
#         -DWORK_DIR=<scratch folder> -P check.cmake

cmake_minimum_required(VERSION 3.25)

include(${SOURCE_DIR}/tests/support/run_steps.cmake)

set(here ${SOURCE_DIR}/tests/own_storage_manager)
run(${CMAKE_COMMAND} -S ${here}/sm -B ${WORK_DIR}/sm -G Ninja
  -DTAG_LIST_INCLUDE_DIR=${INCLUDE_DIR})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/sm)
file(GLOB tiny_library ${WORK_DIR}/sm/libtiny_storage_manager.so)

run(${CMAKE_COMMAND} -S ${here}/client -B ${WORK_DIR}/client -G Ninja
  -DTAG_LIST_SOURCE_DIR=${SOURCE_DIR} -DTAG_LIST_STORAGE_MANAGER=${tiny_library}
  -DTAG_LIST_INSTALL=ON -DCMAKE_INSTALL_PREFIX=${WORK_DIR}/install)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/client)
run(${WORK_DIR}/client/own_storage_manager_client)

run(${CMAKE_COMMAND} --install ${WORK_DIR}/client)
# Its header is installed all the same: the application's own compiles
# against it.
file(GLOB_RECURSE ours ${WORK_DIR}/client/*storage_manager.so*
  ${WORK_DIR}/install/*storage_manager.so* ${WORK_DIR}/install/*storage_manager*.dll*
  ${WORK_DIR}/install/*storage_manager*.a)
if(ours)
  message(FATAL_ERROR "our storage manager was built or installed all the same: ${ours}")
endif()
