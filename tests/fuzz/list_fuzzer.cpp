// tests/fuzz/list_fuzzer.cpp - the list operation driver, fed by a fuzzer.
//
// The input's bytes make every decision the driver asks for (which list,
// which operation, which arguments, which allocation fails), so the fuzzer
// explores sequences of operations, not byte layouts (fuzz_bytes.h says how
// bytes become choices). The first choice says whether allocation failures
// are planned. Any disagreement with the model, broken invariant or
// unaccounted block aborts, which the fuzzer reports as a finding; the
// sanitizers report the rest.
//
// The same target is built without the fuzzer to replay the committed
// corpus in the ordinary suite (replay_main.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_bytes.h"
#include "tests/support/list_driver.h"

namespace {

class FUZZED_CHOICES : public CHOICES {
 public:
  explicit FUZZED_CHOICES(FUZZ_BYTES& data) : data_(data) {}

  long long between(long long low, long long high) override {
    return data_.take_in_range(low, high);
  }

 private:
  FUZZ_BYTES& data_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FUZZ_BYTES data(bytes, size);
  LIST_DRIVER::OPTIONS options;
  options.plan_failures = data.take_bool();
  FUZZED_CHOICES choices(data);
  LIST_DRIVER driver(choices, options);
  while (data.remaining() > 0) {
    if (!driver.step()) {
      std::fprintf(stderr, "%s\n", driver.fault().c_str());
      std::abort();
    }
  }
  return 0;
}
