// tests/support/debug_output_posix.cpp - debug output capture where the
// channel is standard error (platform/win32/windows_api.cpp).

#include "tests/support/debug_output.h"

#include <gtest/gtest.h>

void begin_debug_capture() { testing::internal::CaptureStderr(); }

std::string end_debug_capture() { return testing::internal::GetCapturedStderr(); }
