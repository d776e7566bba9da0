// tests/support/debug_output.h - capturing the library's debug output.
//
// The library writes its one diagnostic to the platform's debug channel:
// OutputDebugStringA on Windows, standard error elsewhere. Tests capture it
// between these two calls; each message comes back as one line ending in
// '\n'. Captures do not nest.
#pragma once

#include <string>

void begin_debug_capture();
std::string end_debug_capture();
