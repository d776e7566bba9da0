// tests/support/answers.h - checking an answer against those allowed.
#pragma once

#include <algorithm>
#include <vector>

inline bool one_of(int result, const std::vector<int>& allowed) {
  return std::find(allowed.begin(), allowed.end(), result) != allowed.end();
}
