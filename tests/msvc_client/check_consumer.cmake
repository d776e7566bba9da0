# tests/msvc_client/check_consumer.cmake - installs the Windows build, then
# builds the MSVC-ABI client through the installed CMake package with clang
# in MSVC mode (clang-msvc.cmake) and runs it beside the installed DLLs; and
# checks which import libraries the package picks where it cannot tell the
# compiler's ABI.
#
#   cmake -DBUILD_DIR=<Windows build> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -DEMULATOR=<runner, ';' as '|'>
#         -P check_consumer.cmake

cmake_minimum_required(VERSION 3.25)

set(here ${CMAKE_CURRENT_LIST_DIR})
include(${here}/../support/run_steps.cmake)
set(prefix ${WORK_DIR}/install)
set(package -Dtag_list_DIR=${prefix}/lib/cmake/tag_list)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(consumer ${WORK_DIR}/consumer)
run(${CMAKE_COMMAND} -S ${here}/consumer -B ${consumer} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${here}/clang-msvc.cmake ${package})
run(${CMAKE_COMMAND} --build ${consumer})
file(GLOB dlls ${prefix}/bin/*.dll)
file(COPY ${dlls} DESTINATION ${consumer})
string(REPLACE "|" ";" emulator "${EMULATOR}")
run(${emulator} ${consumer}/msvc_consumer.exe)

# Sets `output` to what configuring the compiler-less project printed.
function(configure_package_choice output)
  file(REMOVE_RECURSE ${WORK_DIR}/package_choice)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${here}/package_choice
      -B ${WORK_DIR}/package_choice ${package} ${ARGN}
    OUTPUT_VARIABLE printed ERROR_VARIABLE printed RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring package_choice failed:\n${printed}")
  endif()
  set(${output} "${printed}" PARENT_SCOPE)
endfunction()

function(expect printed pattern)
  if(NOT printed MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${printed}")
  endif()
endfunction()

# Unclassified: a warning that names both import libraries, and the GNU one.
configure_package_choice(printed)
string(REGEX REPLACE "[ \n]+" " " printed "${printed}")
expect("${printed}" "CMake Warning")
expect("${printed}" "/lib/libtag_list.dll.a .*/lib/tag_list.lib")
expect("${printed}" "tag_list::tag_list links [^ ]*/lib/libtag_list\\.dll\\.a")

# Told: no warning, and the library asked for.
configure_package_choice(printed -DTAG_LIST_IMPORT_LIBRARIES=MSVC)
if(printed MATCHES "Warning")
  message(FATAL_ERROR "an unexpected warning:\n${printed}")
endif()
expect("${printed}" "tag_list::tag_list links [^ ]*/lib/tag_list\\.lib")
