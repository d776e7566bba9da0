// tests/support/sanitizers.h - whether AddressSanitizer watches this build.
//
// GCC says so with __SANITIZE_ADDRESS__, clang only through __has_feature;
// a test that expects a report must see both.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#  define TAG_LIST_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define TAG_LIST_TEST_ADDRESS_SANITIZER 1
#  endif
#endif
#if !defined(TAG_LIST_TEST_ADDRESS_SANITIZER)
#  define TAG_LIST_TEST_ADDRESS_SANITIZER 0
#endif
