# Warnings for this project's own code, the optional sanitizers and coverage.

add_library(tag_list_warnings INTERFACE)
target_compile_options(tag_list_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor
  -Woverloaded-virtual $<$<BOOL:${TAG_LIST_WARNINGS_AS_ERRORS}>:-Werror>)

if(NOT WIN32)
  # Unique symbols would pin the library in memory after dlclose, and the
  # pools must go when it is unloaded.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endif()

if(TAG_LIST_SANITIZE)
  add_compile_options(-fsanitize=${TAG_LIST_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAG_LIST_SANITIZE})
endif()

if(TAG_LIST_COVERAGE)
  # On every target: the library's objects are linked into test programs as
  # well as into the library, and each needs the gcov runtime.
  add_compile_options(--coverage)
  add_link_options(--coverage)
endif()
