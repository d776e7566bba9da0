// bench/process_clock.h - the process's CPU time, user and system together,
// so that a build's page faults count: what the index benchmarks time a
// build by.
#pragma once

#include <ctime>

inline double process_cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
