// tests/module_lifetime_test.cpp - the library's load and unload, seen from
// the storage manager.
//
// This program never links the list library: it loads the built library at
// run time and unloads it again, and reads what the library did through the
// storage manager's test control, which it does link with the storage
// manager so that both and the control's log stay loaded across every
// unload, and the kernel library, whose live blocks it counts. A probe module that links the list library lets tests
// use lists in between.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "tests/support/call_log.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

using LOG = std::vector<std::string>;

const char* const kLibraryPath = TAG_LIST_LIBRARY_PATH;
const char* const kProbePath = TAG_LIST_PROBE_PATH;

using PROBE_FN = int (*)();

#if defined(_WIN32)

using MODULE = HMODULE;

MODULE load(const char* path) { return LoadLibraryA(path); }
bool unload(MODULE module) { return FreeLibrary(module) != 0; }
bool is_loaded(const char* path) { return GetModuleHandleA(path) != nullptr; }
std::string load_error() { return "error " + std::to_string(GetLastError()); }

PROBE_FN find_function(MODULE module, const char* name) {
  // Through void(*)(): the one function-pointer cast that no compiler flags.
  return reinterpret_cast<PROBE_FN>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

#else

using MODULE = void*;

MODULE load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
bool unload(MODULE module) { return dlclose(module) == 0; }

// RTLD_NOLOAD finds a library only if it is still mapped, and never maps it
// again; the reference it takes on a mapped one is dropped at once.
bool is_loaded(const char* path) {
  MODULE module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (module != nullptr) dlclose(module);
  return module != nullptr;
}

std::string load_error() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

PROBE_FN find_function(MODULE module, const char* name) {
  void* symbol = dlsym(module, name);
  PROBE_FN function = nullptr;
  static_assert(sizeof function == sizeof symbol, "function and data pointers differ");
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

#endif

// What loading the library must do: SM_init_module, then SM_create_area, for
// the header, slot, node and index pools in turn. Returns the four areas.
std::vector<int> expect_four_pools_created() {
  const std::vector<sm_control::Record> calls = sm_control::calls();
  std::vector<int> areas;
  for (const sm_control::Record& r : calls) {
    if (r.call == sm_control::Call::create_area) areas.push_back(r.area);
  }
  EXPECT_EQ(areas.size(), 4u);
  LOG expected;
  for (int area : areas) {
    expected.push_back("SM_init_module()");
    expected.push_back("SM_create_area(\"VEVI Heap\", 0) -> " + std::to_string(area));
  }
  EXPECT_EQ(call_log(), expected);
  return areas;
}

std::string free_area(int area) { return "SM_free_area(" + std::to_string(area) + ")"; }

bool is_live(int area) {
  for (int live : sm_control::live_areas()) {
    if (live == area) return true;
  }
  return false;
}

int calls_of(sm_control::Call kind) {
  int n = 0;
  for (const sm_control::Record& r : sm_control::calls()) n += r.call == kind;
  return n;
}

class ModuleLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(is_loaded(kLibraryPath)) << "something already holds the library";
    sm_control::reset();
    sm_control::set_recording(true);
  }
  void TearDown() override {
    sm_control::reset();
    sm_control::set_recording(false);
  }
};

TEST_F(ModuleLifetime, LoadCreatesFourPoolsAndUnloadFreesTheirAreasInReverse) {
  MODULE library = load(kLibraryPath);
  ASSERT_NE(library, nullptr) << load_error();
  EXPECT_TRUE(is_loaded(kLibraryPath));
  const std::vector<int> areas = expect_four_pools_created();
  ASSERT_EQ(areas.size(), 4u);
  for (int area : areas) {
    EXPECT_NE(area, 0);
    EXPECT_TRUE(is_live(area));
  }

  sm_control::clear_calls();
  ASSERT_TRUE(unload(library));
  // No list ever stored a tag: no free block to hand back one by one.
  EXPECT_EQ(call_log(), (LOG{free_area(areas[3]), free_area(areas[2]), free_area(areas[1]),
                             free_area(areas[0])}));
  EXPECT_FALSE(is_loaded(kLibraryPath));
  for (int area : areas) EXPECT_FALSE(is_live(area));
}

TEST_F(ModuleLifetime, LoadingAgainMakesFreshAreas) {
  MODULE library = load(kLibraryPath);
  ASSERT_NE(library, nullptr) << load_error();
  const std::vector<int> first = expect_four_pools_created();
  ASSERT_TRUE(unload(library));
  ASSERT_FALSE(is_loaded(kLibraryPath));

  // A library that had stayed mapped would run no initialisation now.
  sm_control::clear_calls();
  library = load(kLibraryPath);
  ASSERT_NE(library, nullptr) << load_error();
  const std::vector<int> second = expect_four_pools_created();
  ASSERT_EQ(second.size(), 4u);
  for (int area : second) {
    for (int old : first) EXPECT_NE(area, old);
  }
  sm_control::clear_calls();
  ASSERT_TRUE(unload(library));
  EXPECT_EQ(call_log(), (LOG{free_area(second[3]), free_area(second[2]), free_area(second[1]),
                             free_area(second[0])}));
  EXPECT_FALSE(is_loaded(kLibraryPath));
}

// The probe stores one tag in a list and destroys it: the header and slot
// blocks come from the first and second areas (56 and 128 bytes), and go back
// to them one by one at unload. The node and index pools (528 and 2064 bytes,
// third and fourth areas) are first used by the hash index.
TEST_F(ModuleLifetime, AreasServeThePoolsInCreationOrder) {
  MODULE probe = load(kProbePath);
  ASSERT_NE(probe, nullptr) << load_error();
  EXPECT_TRUE(is_loaded(kLibraryPath));
  const std::vector<int> areas = expect_four_pools_created();
  ASSERT_EQ(areas.size(), 4u);
  const PROBE_FN store_one_tag = find_function(probe, "tag_list_probe_store_one_tag");
  ASSERT_NE(store_one_tag, nullptr);

  sm_control::clear_calls();
  EXPECT_EQ(store_one_tag(), 0);
  const std::vector<sm_control::Record> calls = sm_control::calls();
  ASSERT_EQ(calls.size(), 2u);
  const BLOCK_NAMES names = {{calls[0].block, "H"}, {calls[1].block, "S"}};
  const std::string header = std::to_string(areas[0]);
  const std::string slot = std::to_string(areas[1]);
  EXPECT_EQ(call_log(names), (LOG{"SM_alloc_in_area(" + header + ", 56) -> H",
                                  "SM_alloc_in_area(" + slot + ", 128) -> S"}));

  sm_control::clear_calls();
  ASSERT_TRUE(unload(probe));
  EXPECT_EQ(call_log(names),
            (LOG{free_area(areas[3]), free_area(areas[2]), "SM_free_in_area(" + slot + ", S)",
                 free_area(areas[1]), "SM_free_in_area(" + header + ", H)", free_area(areas[0])}));
  EXPECT_FALSE(is_loaded(kProbePath));
  EXPECT_FALSE(is_loaded(kLibraryPath));
}

// Many loads in one process, each using a list that grows into a persistent
// block with an index and then adopts a kernel array: every load makes four
// fresh areas, and every unload leaves the areas and the persistent and kernel
// blocks exactly as they were before it, so nothing builds up from one load to
// the next. (Runtime-heap leaks are left to the valgrind and AddressSanitizer
// runs of this test.)
TEST_F(ModuleLifetime, RepeatedLoadsUsingAGrownListLeaveNothingBehind) {
  constexpr int kRounds = 200;
  const std::vector<int> areas_before = sm_control::live_areas();
  const int persistent_before = sm_control::live_persistent_blocks();
  const int kernel_before = ZQ_MEMORY_live_blocks();

  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sm_control::clear_calls();
    MODULE probe = load(kProbePath);
    ASSERT_NE(probe, nullptr) << load_error();
    const std::vector<int> areas = sm_control::live_areas();
    ASSERT_EQ(areas.size(), areas_before.size() + 4);
    const int node_area = areas[areas.size() - 2];
    const int index_area = areas[areas.size() - 1];
    const PROBE_FN use_a_grown_list = find_function(probe, "tag_list_probe_use_a_grown_list");
    ASSERT_NE(use_a_grown_list, nullptr);

    ASSERT_EQ(use_a_grown_list(), 0);
    // One persistent block, taken by growth and released by the adoption; the
    // index's table and nodes stay in their pools until unload.
    ASSERT_EQ(calls_of(sm_control::Call::alloc_persistent), 1);
    ASSERT_EQ(calls_of(sm_control::Call::free), 1);
    ASSERT_EQ(sm_control::live_blocks(index_area), 1);
    ASSERT_GT(sm_control::live_blocks(node_area), 0);
    ASSERT_EQ(sm_control::live_persistent_blocks(), persistent_before);
    ASSERT_EQ(ZQ_MEMORY_live_blocks(), kernel_before);

    ASSERT_TRUE(unload(probe));
    ASSERT_FALSE(is_loaded(kLibraryPath));
    ASSERT_EQ(sm_control::live_areas(), areas_before);
    ASSERT_EQ(sm_control::live_persistent_blocks(), persistent_before);
    ASSERT_EQ(ZQ_MEMORY_live_blocks(), kernel_before);
  }
}

}  // namespace
