# cmake/checks.cmake - the internal checks of base/check.h, decided once
# the test options are settled. AUTO turns them on in Debug, and in a build
# with the test suites short of Release and MinSizeRel, so that the ordinary
# suite and its valgrind run check them too; what a Release build installs
# and packs has none.

set(tag_list_checks_values AUTO ON OFF)
if(NOT TAG_LIST_CHECKS IN_LIST tag_list_checks_values)
  message(FATAL_ERROR "TAG_LIST_CHECKS is '${TAG_LIST_CHECKS}': give AUTO, ON or OFF.")
endif()

if(TAG_LIST_CHECKS STREQUAL "AUTO")
  set(tag_list_checks_condition
    "$<OR:$<CONFIG:Debug>,$<AND:$<BOOL:${TAG_LIST_BUILD_TESTS}>,$<NOT:$<CONFIG:Release,MinSizeRel>>>>")
elseif(TAG_LIST_CHECKS)
  set(tag_list_checks_condition 1)
else()
  set(tag_list_checks_condition 0)
endif()
target_compile_definitions(tag_list_objects PUBLIC
  $<${tag_list_checks_condition}:TAG_LIST_CHECKS>)
