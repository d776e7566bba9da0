// base/layout_asserts.h - room for offsetof asserts on classes with a vptr.
//
// offsetof on a class with virtual functions is only conditionally
// supported, hence GCC's -Winvalid-offsetof. Every ABI we build for lays out
// a single-inheritance class as the vptr followed by the fields in
// declaration order, which is exactly what such asserts pin down, so the
// warning is silenced between these two macros and nowhere else.
#pragma once

#if defined(__GNUC__)
#  define TAG_LIST_LAYOUT_ASSERTS_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#  define TAG_LIST_LAYOUT_ASSERTS_END _Pragma("GCC diagnostic pop")
#else
#  define TAG_LIST_LAYOUT_ASSERTS_BEGIN
#  define TAG_LIST_LAYOUT_ASSERTS_END
#endif
