// tests/support/debug_output_windows.cpp - the debug channel on Windows.
//
// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the message's length
// (its terminating NUL included) and address, and handles the exception
// itself when no debugger is attached. A vectored handler sees it first, on
// Windows and under Wine alike, so it reads the message there and lets the
// exception go on as if it had not looked.

#include "tests/support/debug_output.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::string g_captured;
PVOID g_handler = nullptr;

void append_line(const char* text, std::size_t length) {
  g_captured.append(text, length);
  if (length == 0 || text[length - 1] != '\n') g_captured.push_back('\n');
}

LONG CALLBACK capture_debug_string(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
    const ULONG_PTR size = record->ExceptionInformation[0];
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text != nullptr && size > 0) append_line(text, static_cast<std::size_t>(size - 1));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void begin_debug_capture() {
  g_captured.clear();
  if (g_handler == nullptr) g_handler = AddVectoredExceptionHandler(1, capture_debug_string);
}

std::string end_debug_capture() {
  if (g_handler != nullptr) RemoveVectoredExceptionHandler(g_handler);
  g_handler = nullptr;
  std::string captured;
  captured.swap(g_captured);
  return captured;
}
