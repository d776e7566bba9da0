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
  set(sanitizer_flags -fsanitize=${TAG_LIST_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT TAG_LIST_FUZZ)
    # clang links its sanitizer runtimes into executables only, statically,
    # so a shared library linked with --no-undefined finds none. With the
    # shared runtimes every program and library of the process uses one
    # runtime, as with GCC; they live beside clang, not on the loader's path.
    # libFuzzer wants the static runtime first, and the fuzz build makes only
    # the fuzzer, which links no shared library of ours.
    list(APPEND sanitizer_flags -shared-libsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
      OUTPUT_VARIABLE sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(LINKER:-rpath,${sanitizer_runtime_dir})
  endif()
  add_compile_options(${sanitizer_flags} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(${sanitizer_flags})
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
