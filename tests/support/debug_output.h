// tests/support/debug_output.h - captures what the library writes to the
// debugger output channel (OutputDebugStringA).
//
// On Linux the channel is standard error; on Windows it is the debugger's
// output. Captures do not nest.
#pragma once

#include <string>

// Starts collecting the channel's output.
void begin_debug_capture();

// Stops collecting and returns what was written since begin_debug_capture.
std::string end_debug_capture();
