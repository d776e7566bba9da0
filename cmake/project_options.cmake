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

# Link-time optimisation of the list library: a client's call crosses four
# source files (handle, header, table, chain) before it reaches a node, and
# only the link sees them all. The objects are fat (machine code beside the
# compiler's intermediate form), so the white-box test programs that link
# them directly stay ordinary links; only the shared library is optimised
# as one. Sanitizer, coverage and fuzzing builds are left as they are:
# their reports should point at the code as written.
function(tag_list_link_time_optimisation objects library)
  if(NOT TAG_LIST_LTO OR TAG_LIST_SANITIZE OR TAG_LIST_COVERAGE OR TAG_LIST_FUZZ
     OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  target_compile_options(${objects} PRIVATE $<${optimised}:-flto=auto -ffat-lto-objects>)
  target_link_options(${library} PRIVATE $<${optimised}:-flto=auto>)
endfunction()
