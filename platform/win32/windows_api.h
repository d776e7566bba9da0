// platform/win32/windows_api.h - the few Windows calls the library makes.
//
// On Windows this is <windows.h>. Elsewhere a small layer stands in for it:
// the debug output channel is standard error, libraries are loaded with the
// dynamic loader, and the thread-notification switch does nothing.
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
// Keeps std::min and std::max usable after <windows.h>.
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else

using BOOL = int;
using DWORD = unsigned int;
using LPCSTR = const char*;
using HMODULE = void*;
using FARPROC = void (*)();

// Writes `message` to standard error as one line.
void OutputDebugStringA(LPCSTR message);

// There are no thread notifications to switch off; always succeeds.
BOOL DisableThreadLibraryCalls(HMODULE module);

// dlopen and dlsym under their Windows names; null on failure.
HMODULE LoadLibraryA(LPCSTR file_name);
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);

#endif
