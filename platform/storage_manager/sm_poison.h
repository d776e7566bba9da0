// platform/storage_manager/sm_poison.h - marks memory that no caller holds.
//
// Memory that no caller holds is poisoned: AddressSanitizer reports a touch
// of it, and so does valgrind, which also sees a handed-out block as unset
// until written (blocks live inside mapped chunks, which it would otherwise
// take for set memory). SM_REVEAL makes bytes that the storage manager itself
// wrote readable again.
#pragma once

// GCC tells of AddressSanitizer by __SANITIZE_ADDRESS__, clang only through
// __has_feature; a clang build must not fall into the valgrind branch.
#if defined(__SANITIZE_ADDRESS__)
#  define SM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define SM_ADDRESS_SANITIZER 1
#  endif
#endif

#if defined(SM_ADDRESS_SANITIZER)
#  include <sanitizer/asan_interface.h>
#  define SM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#  define SM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#  define SM_REVEAL(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_include) && __has_include(<valgrind/memcheck.h>)
#  include <valgrind/memcheck.h>
#  define SM_POISON(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#  define SM_UNPOISON(p, n) VALGRIND_MAKE_MEM_UNDEFINED(p, n)
#  define SM_REVEAL(p, n) VALGRIND_MAKE_MEM_DEFINED(p, n)
#else
#  define SM_POISON(p, n) ((void)(p), (void)(n))
#  define SM_UNPOISON(p, n) ((void)(p), (void)(n))
#  define SM_REVEAL(p, n) ((void)(p), (void)(n))
#endif
