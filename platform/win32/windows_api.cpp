// platform/win32/windows_api.cpp - the Windows calls, for Linux builds.

#include "platform/win32/windows_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

void OutputDebugStringA(LPCSTR message) {
  if (message == nullptr) return;
  // One write per message keeps the line whole when stderr is unbuffered.
  const std::size_t length = std::strlen(message);
  const bool has_newline = length > 0 && message[length - 1] == '\n';
  std::fprintf(stderr, has_newline ? "%s" : "%s\n", message);
  std::fflush(stderr);
}

BOOL DisableThreadLibraryCalls(HMODULE) { return 1; }

HMODULE LoadLibraryA(LPCSTR file_name) { return dlopen(file_name, RTLD_NOW | RTLD_LOCAL); }

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  void* symbol = dlsym(module, proc_name);
  FARPROC proc = nullptr;
  static_assert(sizeof proc == sizeof symbol, "function and data pointers differ");
  std::memcpy(&proc, &symbol, sizeof proc);
  return proc;
}
