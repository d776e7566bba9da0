include(CMakeFindDependencyMacro)
find_dependency(tag_list 1 CONFIG)
include(${CMAKE_CURRENT_LIST_DIR}/parent_targets.cmake)
