// base/check.h - the one assert macro for the library's internal invariants
// and the pre-conditions of its internal functions.
//
// TAG_LIST_ASSERT(condition, "why it must hold") stops the process with a
// message naming the condition, the reason and the place when the condition
// is false. The checks are compiled in where TAG_LIST_CHECKS is defined (the
// build option of that name: by default in Debug builds and in builds with
// the test suites short of Release, sanitizer and valgrind runs included) and
// compile to nothing elsewhere, so a release build pays nothing for them. A
// condition must not change state.
#pragma once

#if defined(TAG_LIST_CHECKS)
#  include <cstdio>
#  include <cstdlib>

namespace tag_list::base {

[[noreturn]] inline void check_failed(const char* condition, const char* why, const char* file,
                                      int line) {
  std::fprintf(stderr, "tag_list: %s:%d: check failed: %s (%s)\n", file, line, condition, why);
  std::abort();
}

}  // namespace tag_list::base

#  define TAG_LIST_ASSERT(condition, why) \
    ((condition) ? static_cast<void>(0)   \
                 : ::tag_list::base::check_failed(#condition, why, __FILE__, __LINE__))
#else
#  define TAG_LIST_ASSERT(condition, why) static_cast<void>(sizeof(!(condition)))
#endif
