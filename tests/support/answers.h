// tests/support/answers.h - checking an answer against those allowed.
#pragma once

#include <algorithm>
#include <vector>

inline bool one_of(int result, const std::vector<int>& allowed) {
  return std::find(allowed.begin(), allowed.end(), result) != allowed.end();
}

// The failures a store may answer with once an allocation failed; storing
// without a search never meets a refused search (-4).
inline const std::vector<int> kAddFailures = {-2, -3, -4, -6, -7};
inline const std::vector<int> kUncheckedAddFailures = {-2, -3, -6, -7};
