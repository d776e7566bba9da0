// tag_list/tag_list_export.h - the one export macro of the library.
#pragma once

#if defined(_WIN32)
#  if defined(TAG_LIST_BUILDING_LIBRARY)
#    define TAG_LIST_API __declspec(dllexport)
#  else
#    define TAG_LIST_API __declspec(dllimport)
#  endif
#else
#  define TAG_LIST_API __attribute__((visibility("default")))
#endif
