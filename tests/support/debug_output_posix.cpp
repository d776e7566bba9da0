// tests/support/debug_output_posix.cpp - the debug channel elsewhere.
//
// The library's Windows layer writes each message to standard error, so the
// capture points file descriptor 2 at a temporary file and reads it back.

#include "tests/support/debug_output.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::FILE* g_file = nullptr;
int g_saved_stderr = -1;

std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

void begin_debug_capture() {
  if (g_file != nullptr) return;
  std::fflush(stderr);
  g_file = std::tmpfile();
  if (g_file == nullptr) return;
  g_saved_stderr = dup(STDERR_FILENO);
  dup2(fileno(g_file), STDERR_FILENO);
}

std::string end_debug_capture() {
  if (g_file == nullptr) return {};
  std::fflush(stderr);
  dup2(g_saved_stderr, STDERR_FILENO);
  close(g_saved_stderr);
  g_saved_stderr = -1;
  std::string text = read_all(g_file);
  std::fclose(g_file);
  g_file = nullptr;
  return text;
}
