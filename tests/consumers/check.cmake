# Configures, builds and installs the parent project, which takes the library
# in one WAY (add_subdirectory or FetchContent) with no option of ours, runs
# the program it installed, then builds a downstream project against the
# parent's installed package.
#
#   cmake -DSOURCE_DIR=<repository> -DWAY=<way> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -DCXX=<compiler> -P check.cmake

cmake_minimum_required(VERSION 3.25)

include(${SOURCE_DIR}/tests/support/run_steps.cmake)

set(here ${SOURCE_DIR}/tests/consumers)
set(prefix ${WORK_DIR}/install)
file(REMOVE_RECURSE ${prefix})

run(${CMAKE_COMMAND} -S ${here}/parent -B ${WORK_DIR}/parent -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DTAG_LIST_SOURCE_DIR=${SOURCE_DIR} -DTAG_LIST_BY=${WAY}
  -DCMAKE_INSTALL_PREFIX=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/parent -j2)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/parent)
# RUNPATHs only: no library path from the environment.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/parent_app)

run(${CMAKE_COMMAND} -S ${here}/downstream -B ${WORK_DIR}/downstream -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/downstream)
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK_DIR}/downstream/downstream_app)
