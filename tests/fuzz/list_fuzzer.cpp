// tests/fuzz/list_fuzzer.cpp - the list operation driver, fed by a fuzzer.
//
// The input's bytes make every decision the driver asks for (which list,
// which operation, which arguments, which allocation fails), so the fuzzer
// explores sequences of operations, not byte layouts. The first byte says
// whether allocation failures are planned. Any disagreement with the model,
// broken invariant or unaccounted block aborts, which the fuzzer reports as
// a finding; the sanitizers report the rest.
//
// The same target is built without the fuzzer to replay the committed
// corpus in the ordinary suite (replay_main.cpp).

#include <FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/list_driver.h"

namespace {

class FUZZED_CHOICES : public CHOICES {
 public:
  explicit FUZZED_CHOICES(FuzzedDataProvider& data) : data_(data) {}

  long long between(long long low, long long high) override {
    return data_.ConsumeIntegralInRange<long long>(low, high);
  }

 private:
  FuzzedDataProvider& data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  LIST_DRIVER::OPTIONS options;
  options.plan_failures = data.ConsumeBool();
  FUZZED_CHOICES choices(data);
  LIST_DRIVER driver(choices, options);
  while (data.remaining_bytes() > 0) {
    if (!driver.step()) {
      std::fprintf(stderr, "%s\n", driver.fault().c_str());
      std::abort();
    }
  }
  return 0;
}
