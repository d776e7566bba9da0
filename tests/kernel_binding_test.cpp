// tests/kernel_binding_test.cpp - releasing a kernel array when the kernel
// library cannot be found.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/zq_control.h"
#include "storage/kernel_binding.h"
#include "tests/support/debug_output.h"
#include "tests/support/storage_checks.h"

namespace {

using KernelBinding = StorageCheckedTest;

TEST_F(KernelBinding, AMissingKernelLibraryIsReportedAndTheArrayLeftAlone) {
  // The name matches no library, so binding ZQ_MEMORY_free fails when release is first called
  // below.
  tag_list::storage::MEMORY_RELEASE missing("no_such_kernel_library.dll");
  int* const array = static_cast<int*>(ZQ_MEMORY_alloc(sizeof(int)));
  ASSERT_NE(array, nullptr);
  *array = 5;

  begin_debug_capture();
  // The failed binding makes release answer false and write a diagnostic naming the unbound
  // function.
  EXPECT_FALSE(missing.release(array));
  const std::string output = end_debug_capture();

  EXPECT_NE(output.find("cannot bind ZQ_MEMORY_free"), std::string::npos) << output;
  // One live block means the failed release left the array allocated.
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), 1) << "nothing else released the array";
  // The test frees the array itself through the kernel library, which answers 0.
  EXPECT_EQ(ZQ_MEMORY_free(array), 0);
}

TEST_F(KernelBinding, TheKernelLibraryIsBoundByNameOnFirstRelease) {
  void* const array = ZQ_MEMORY_alloc(16);
  ASSERT_NE(array, nullptr);
  // This call binds the kernel library by name and frees the block through it.
  EXPECT_TRUE(tag_list::storage::kernel_memory_free(array));
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), 0);
}

}  // namespace
