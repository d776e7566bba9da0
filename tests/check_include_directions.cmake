# tests/check_include_directions.cmake - fails when a folder of the library
# includes a header of a folder above it. The floors, from the top:
# tag_list/, hash_index/, storage/, base/; platform/ stands apart, as the
# libraries the list library loads, and includes none of them.
#
#   cmake -DSOURCE_DIR=<repository> -P check_include_directions.cmake

cmake_minimum_required(VERSION 3.25)

set(library_folders tag_list hash_index storage base)
# What each folder must not include.
set(forbidden_from_hash_index tag_list)
set(forbidden_from_storage tag_list hash_index)
set(forbidden_from_base tag_list hash_index storage platform)
set(forbidden_from_platform ${library_folders})

set(violations "")
foreach(folder hash_index storage base platform)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#[ ]*include[ ]+[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#[ ]*include[ ]+[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
      foreach(above IN LISTS forbidden_from_${folder})
        if(included MATCHES "^${above}/")
          string(APPEND violations "\n  ${source} includes ${included}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the direction of dependencies:${violations}")
endif()
