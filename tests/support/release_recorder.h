// tests/support/release_recorder.h - the release callback that tests hand
// lists with AM_CALLBACK arrays: it records every call.
#pragma once

#include <functional>
#include <vector>

struct RELEASE_RECORDER {
  struct CALL {
    void* array = nullptr;
    void* data = nullptr;
  };

  std::vector<CALL> calls;  // in the order they came
  // What a release does besides being recorded, such as freeing the array.
  std::function<void(void* array)> then;

  // The callback; its data is the recorder.
  static void record(void* array, void* data) {
    RELEASE_RECORDER& recorder = *static_cast<RELEASE_RECORDER*>(data);
    recorder.calls.push_back({array, data});
    if (recorder.then) recorder.then(array);
  }

  int count() const { return static_cast<int>(calls.size()); }
  // The latest call; null pointers when none came.
  CALL last() const { return calls.empty() ? CALL{} : calls.back(); }
};
