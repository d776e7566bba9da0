// tests/support/debug_output.h - capturing the library's debug output.
//
// The library writes its one diagnostic to the platform's debug channel:
// OutputDebugStringA on Windows, standard error elsewhere. Tests capture it
// between these two calls; each message comes back as one line ending in
// '\n'. Captures do not nest.
#pragma once

#include <string>

#include "tests/support/diagnostic_text.h"

void begin_debug_capture();
std::string end_debug_capture();

// How often `message` stands in captured `output`.
inline int occurrences(const std::string& output, const std::string& message) {
  int n = 0;
  for (auto at = output.find(message); at != std::string::npos; at = output.find(message, at + 1)) {
    ++n;
  }
  return n;
}
