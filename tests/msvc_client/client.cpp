// tests/msvc_client/client.cpp - a client module built for the MSVC ABI.
//
// Compiled by clang for x86_64-pc-windows-msvc and linked by lld-link
// against tag_list.lib, storage_manager.lib and zqkernel.lib, so every call
// below goes through a member's MSVC name into the GCC-built DLL, and the
// arrays it hands over come from the other two DLLs as an application's would. MSVC's C and C++ runtimes are not at hand, so
// the program has its own entry point, no standard library and no static
// constructors, and declares the few kernel32 functions it uses. It prints
// each failed check and exits with 1 if there was any.

#include "platform/storage_manager/sm_testing.h"
#include "tag_list/kernel_memory.h"
#include "tag_list/storage_manager.h"
#include "tag_list/tag_list.h"
#include "tests/support/diagnostic_text.h"

static_assert(sizeof(long) == 4, "long is 32 bits wide on 64-bit Windows");
static_assert(sizeof(TAG_LIST) == sizeof(void*), "a TAG_LIST is one pointer wide");

// ---- kernel32 ---------------------------------------------------------------

struct ExceptionRecord {
  unsigned long code;
  unsigned long flags;
  ExceptionRecord* next;
  void* address;
  unsigned long parameter_count;
  unsigned long long parameters[15];
};
struct ExceptionPointers {
  ExceptionRecord* record;
  void* context;
};
using VectoredHandler = long(__stdcall*)(ExceptionPointers*);
using Procedure = void (*)();

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags,
                                                unsigned long long size);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) Procedure __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall AddVectoredExceptionHandler(unsigned long first,
                                                                  VectoredHandler handler);
__declspec(dllimport) unsigned long __stdcall RemoveVectoredExceptionHandler(void* handle);
}

// Unoptimised, the compiler copies and clears aggregates through memcpy and
// memset, which the missing C runtime would provide. Simple loops serve: at
// -O0 they are not turned back into calls to themselves.
#if !defined(__OPTIMIZE__)
extern "C" {
void* memcpy(void* to, const void* from, decltype(sizeof 0) size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  for (decltype(sizeof 0) i = 0; i < size; ++i) out[i] = in[i];
  return to;
}
void* memset(void* to, int value, decltype(sizeof 0) size) {
  auto* out = static_cast<unsigned char*>(to);
  for (decltype(sizeof 0) i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(value);
  return to;
}
}
#endif

namespace {

constexpr unsigned long kStdOutput = static_cast<unsigned long>(-11);
constexpr unsigned long kDebugPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C
constexpr long kContinueSearch = 0;

// ---- reporting --------------------------------------------------------------

int g_failures;

void write(const char* text) {
  unsigned long length = 0;
  while (text[length] != '\0') ++length;
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStdOutput), text, length, &written, nullptr);
}

void write_number(long long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = '\0';
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = '-';
  write(at);
}

void fail(int line, const char* what) {
  ++g_failures;
  write("client.cpp:");
  write_number(line);
  write(": ");
  write(what);
}

void expect_eq(long long actual, long long expected, const char* what, int line) {
  if (actual == expected) return;
  fail(line, what);
  write(" is ");
  write_number(actual);
  write(", expected ");
  write_number(expected);
  write("\n");
}

void expect_true(bool condition, const char* what, int line) {
  if (!condition) {
    fail(line, what);
    write(" is false\n");
  }
}

#define EXPECT_EQ(actual, expected) expect_eq((actual), (expected), #actual, __LINE__)
#define EXPECT_TRUE(condition) expect_true((condition), #condition, __LINE__)

// ---- helpers ----------------------------------------------------------------

struct Place {
  void* at;
};

}  // namespace

inline void* operator new(decltype(sizeof 0), Place place) { return place.at; }

namespace {

long long address(const void* pointer) {
  return static_cast<long long>(reinterpret_cast<unsigned long long>(pointer));
}

bool same_bytes(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Fills `list` with 1..n, one add at a time, checking each position.
void add_one_by_one(TAG_LIST& list, int n) {
  for (int tag = 1; tag <= n; ++tag) EXPECT_EQ(list.add(tag), tag - 1);
}

// ---- the checks -------------------------------------------------------------

void empty_handle_reads_as_empty() {
  TAG_LIST list;
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.valid_count(), 0);
  EXPECT_EQ(list.next(), 0);
  EXPECT_EQ(list.find(5), -1);
  EXPECT_EQ(list[0], 0);
  EXPECT_TRUE(static_cast<const int*>(list) == nullptr);
  list.reset();
  list.purge();
  EXPECT_EQ(list.count(), 0);
}

void single_tags() {
  TAG_LIST list;
  EXPECT_EQ(list.add(0), -1);
  EXPECT_EQ(list.add(7), 0);
  EXPECT_EQ(list.add(7), 0);
  EXPECT_EQ(list.add_no_check(7), 1);
  EXPECT_EQ(list.add_no_check(0), -1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.find(7), 0);
  EXPECT_EQ(list.find(0), -1);
  EXPECT_EQ(list.remove(7), 0);
  EXPECT_EQ(list.remove(7), 1);
  EXPECT_EQ(list.remove(7), -1);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.valid_count(), 0);
  list.purge();
  EXPECT_EQ(list.add(9), 0);
}

// Slots 1, hole, 3: every operator[] overload moves the cursor onto a slot
// in range and leaves it alone for an index out of range.
void cursor_and_indexes() {
  TAG_LIST list;
  const int tags[] = {1, 2, 3};
  for (int tag : tags) list.add(tag);
  EXPECT_EQ(list.remove(2), 1);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.valid_count(), 2);
  list.reset();
  EXPECT_EQ(list.next(), 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list.next(), 0);

  EXPECT_EQ(list[static_cast<short>(1)], 0);  // the hole
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list[static_cast<unsigned short>(0)], 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list[0u], 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list[0l], 1);
  EXPECT_EQ(list.next(), 3);
  EXPECT_EQ(list[2ul], 3);
  EXPECT_EQ(list.next(), 0);

  list.reset();
  EXPECT_EQ(list[static_cast<short>(-1)], 0);
  EXPECT_EQ(list[static_cast<short>(3)], 0);
  EXPECT_EQ(list[static_cast<unsigned short>(65535)], 0);
  EXPECT_EQ(list[-1], 0);
  EXPECT_EQ(list[list.count()], 0);
  EXPECT_EQ(list[4294967295u], 0);
  EXPECT_EQ(list[-1l], 0);
  EXPECT_EQ(list[-2147483647l - 1], 0);
  EXPECT_EQ(list[4294967295ul], 0);  // ULONG_MAX: long is 32 bits here
  EXPECT_EQ(list.next(), 1);         // the cursor stayed before the first slot
}

// Each index type on [11, hole, 33, 44]: in range, the last slot, one past
// it, 2^32 and 2^32 + 1 (slots 0 and 1, were they cut to 32 bits), and -1
// (the largest value of the unsigned types). Here size_t, ptrdiff_t, int64_t
// and uint64_t are long long or unsigned long long, for which the exported
// overloads alone are ambiguous. next() tells where the cursor went: 11 means
// it stayed before the first slot.
template <typename INDEX>
void index_type_table(const TAG_LIST& list, const char* type) {
  struct Case {
    INDEX index;
    int expected;
    int next_after;
  };
  constexpr unsigned long long k2To32 = 1ull << 32;
  constexpr bool kWide = sizeof(INDEX) >= 8;  // holds 2^32
  const Case cases[] = {
      {static_cast<INDEX>(2), 33, 44},
      {static_cast<INDEX>(3), 44, 0},
      {static_cast<INDEX>(4), 0, 11},
      {static_cast<INDEX>(kWide ? k2To32 : 4), 0, 11},
      {static_cast<INDEX>(kWide ? k2To32 + 1 : 4), 0, 11},
      {static_cast<INDEX>(-1), 0, 11},
  };
  for (const Case& c : cases) {
    list.reset();
    expect_eq(list[c.index], c.expected, type, __LINE__);
    expect_eq(list.next(), c.next_after, type, __LINE__);
  }
}

void every_index_type() {
  TAG_LIST list;
  const int tags[] = {11, 22, 33, 44};
  for (int tag : tags) list.add(tag);
  list.remove(22);
  index_type_table<short>(list, "short");
  index_type_table<unsigned short>(list, "unsigned short");
  index_type_table<int>(list, "int");
  index_type_table<unsigned int>(list, "unsigned int");
  index_type_table<long>(list, "long");
  index_type_table<unsigned long>(list, "unsigned long");
  index_type_table<long long>(list, "long long");
  index_type_table<unsigned long long>(list, "unsigned long long");
  index_type_table<decltype(sizeof 0)>(list, "size_t");
  index_type_table<decltype(tags - tags)>(list, "ptrdiff_t");
  index_type_table<__INT64_TYPE__>(list, "int64_t");
  index_type_table<__UINT64_TYPE__>(list, "uint64_t");
}

// Range-for walks the valid tags without the cursor; the rest of the inline
// face (contains, size, empty, result_text) needs no export either.
void walks_and_names() {
  TAG_LIST list;
  const int tags[] = {5, 6, 7, 8};
  for (int tag : tags) list.add(tag);
  list.remove(6);
  list.reset();
  EXPECT_EQ(list.next(), 5);
  int sum = 0;
  int pairs = 0;
  for (int outer : list) {
    sum += outer;
    for (int inner : list) pairs += inner != 0;
  }
  EXPECT_EQ(sum, 5 + 7 + 8);
  EXPECT_EQ(pairs, 9);
  EXPECT_EQ(list.next(), 7);  // the walks left next()'s place alone
  EXPECT_TRUE(list.contains(7) && !list.contains(6) && !list.contains(0));
  EXPECT_EQ(list.size(), 3);
  EXPECT_TRUE(!list.empty() && TAG_LIST().empty());
  EXPECT_TRUE(list != nullptr && TAG_LIST() == nullptr);
  EXPECT_EQ(list.add(0), tag_list::not_found);
  EXPECT_TRUE(tag_list::result_text(tag_list::no_room)[0] != '\0');
}

// Past 32 slots the list moves to persistent storage and an index.
void growth_and_bulk_adds() {
  int values[40];
  for (int i = 0; i < 40; ++i) values[i] = i + 1;

  TAG_LIST one_by_one;
  add_one_by_one(one_by_one, 40);
  EXPECT_EQ(one_by_one.add(33), 32);
  EXPECT_EQ(one_by_one.find(40), 39);

  TAG_LIST bulk;
  EXPECT_EQ(bulk.add(values, 40), 1);
  EXPECT_EQ(bulk.add(values, 40), 1);  // all present: nothing added
  EXPECT_EQ(bulk.count(), 40);
  EXPECT_EQ(bulk.add_no_check(values, 2), 1);
  EXPECT_EQ(bulk.count(), 42);
  EXPECT_EQ(bulk.find(33), 32);
  const int* slots = bulk;
  EXPECT_TRUE(slots != nullptr && slots[39] == 40 && slots[41] == 2);
  EXPECT_TRUE(bulk != one_by_one);  // bulk holds 1 and 2 twice

  TAG_LIST from_lists;
  EXPECT_EQ(from_lists.add(one_by_one), 1);
  EXPECT_EQ(from_lists.add(one_by_one), 1);
  EXPECT_EQ(from_lists.count(), 40);
  EXPECT_EQ(from_lists.add_no_check(one_by_one), 1);
  EXPECT_EQ(from_lists.count(), 80);
  EXPECT_EQ(from_lists.valid_count(), 80);
}

void equality() {
  TAG_LIST a;
  TAG_LIST b;
  EXPECT_TRUE(a == b);  // two empty handles
  EXPECT_TRUE(!(a != b));
  const int a_tags[] = {1, 2, 3};
  const int b_tags[] = {3, 9, 1, 2};
  for (int tag : a_tags) a.add(tag);
  for (int tag : b_tags) b.add(tag);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(!(a == b));
  b.remove(9);  // a hole does not count
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(!(a != b));
  // Through const references the const forms answer, not a pointer comparison.
  const TAG_LIST& ca = a;
  const TAG_LIST& cb = b;
  EXPECT_TRUE(ca == cb);
  EXPECT_TRUE(!(ca != cb));
  b.add(9);
  EXPECT_TRUE(ca != cb);
  EXPECT_TRUE(!(ca == cb));
}

void copies_and_moves() {
  TAG_LIST source;
  const int tags[] = {4, 5, 6};
  for (int tag : tags) source.add(tag);

  TAG_LIST copy(source);
  EXPECT_EQ(copy.add(7), 3);
  EXPECT_EQ(source.count(), 3);
  EXPECT_TRUE(static_cast<const int*>(copy) != static_cast<const int*>(source));

  TAG_LIST moved(static_cast<TAG_LIST&&>(copy));
  EXPECT_EQ(moved.count(), 4);
  EXPECT_EQ(copy.count(), 0);
  EXPECT_TRUE(static_cast<const int*>(copy) == nullptr);

  TAG_LIST assigned;
  assigned.add(99);
  TAG_LIST* result = &(assigned = source);
  EXPECT_TRUE(result == &assigned);
  EXPECT_TRUE(assigned == source);
  TAG_LIST& alias = assigned;
  assigned = alias;  // self-assignment keeps the list
  EXPECT_EQ(assigned.count(), 3);

  result = &(assigned = static_cast<TAG_LIST&&>(moved));
  EXPECT_TRUE(result == &assigned);
  EXPECT_EQ(assigned.count(), 4);
  EXPECT_EQ(moved.count(), 0);
}

// An MSVC constructor returns `this`, and MSVC's callers may use it instead
// of the address they passed: call each one as such a caller would.
void constructors_return_this() {
  void* dll = GetModuleHandleA("tag_list.dll");
  using Construct = TAG_LIST* (*)(void* self, TAG_LIST* other);
  const Construct construct[] = {
      reinterpret_cast<Construct>(GetProcAddress(dll, "??0TAG_LIST@@QEAA@XZ")),
      reinterpret_cast<Construct>(GetProcAddress(dll, "??0TAG_LIST@@QEAA@AEBV0@@Z")),
      reinterpret_cast<Construct>(GetProcAddress(dll, "??0TAG_LIST@@QEAA@$$QEAV0@@Z")),
  };
  const int expected_count[] = {0, 2, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(construct[i] != nullptr);
    if (construct[i] == nullptr) continue;
    TAG_LIST other;
    other.add(1);
    other.add(2);
    alignas(TAG_LIST) unsigned char raw[sizeof(TAG_LIST)];
    TAG_LIST* made = construct[i](raw, &other);
    EXPECT_EQ(address(made), address(raw));
    EXPECT_EQ(reinterpret_cast<TAG_LIST*>(raw)->count(), expected_count[i]);
    reinterpret_cast<TAG_LIST*>(raw)->~TAG_LIST();
  }

  // The same through the compiler, which is free to keep the returned `this`.
  alignas(TAG_LIST) unsigned char raw[sizeof(TAG_LIST)];
  TAG_LIST* made = new (Place{raw}) TAG_LIST();
  EXPECT_EQ(made->add(3), 0);
  made->~TAG_LIST();
}

// ---- adopted arrays ---------------------------------------------------------

struct Releases {
  int calls;
  void* block;
  void* data;
  bool freed;
};

// Gives the array back to this program's heap, which the DLL knows nothing
// of, and records the call.
void release_to_heap(void* block, void* data) {
  Releases* releases = static_cast<Releases*>(data);
  ++releases->calls;
  releases->block = block;
  releases->data = data;
  releases->freed = HeapFree(GetProcessHeap(), 0, block) != 0;
}

int* heap_array(int capacity) {
  return static_cast<int*>(
      HeapAlloc(GetProcessHeap(), 0, sizeof(int) * static_cast<unsigned>(capacity)));
}

void adopted_array_released_by_callback() {
  Releases releases = {};
  int* array = heap_array(8);
  int* const original = array;
  array[0] = 5, array[1] = 6, array[2] = 0, array[3] = 8;

  TAG_LIST list;
  EXPECT_EQ(list.SetBuffer(AM_CALLBACK, array, 4, 8, release_to_heap, &releases), 1);
  EXPECT_TRUE(array == nullptr);
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list.valid_count(), 3);
  EXPECT_EQ(list.find(8), 3);
  EXPECT_EQ(list.add(9), 4);  // the room up to the capacity
  EXPECT_EQ(address(static_cast<const int*>(list)), address(original));

  // The list's own array is refused, and nothing is released.
  int* own = const_cast<int*>(static_cast<const int*>(list));
  EXPECT_EQ(list.SetBuffer(AM_CALLBACK, own, 1, 0, release_to_heap, &releases), -5);
  EXPECT_EQ(releases.calls, 0);

  list.purge();
  EXPECT_EQ(releases.calls, 1);
  EXPECT_EQ(address(releases.block), address(original));
  EXPECT_EQ(address(releases.data), address(&releases));
  EXPECT_TRUE(releases.freed);
}

// Growth copies the adopted array away and releases it once.
void growth_releases_adopted_array() {
  Releases releases = {};
  int* array = heap_array(32);
  for (int i = 0; i < 32; ++i) array[i] = i + 1;
  TAG_LIST list;
  EXPECT_EQ(list.SetBuffer(AM_CALLBACK, array, 32, 0, release_to_heap, &releases), 1);
  EXPECT_EQ(list.add(33), 32);
  EXPECT_EQ(releases.calls, 1);
  EXPECT_TRUE(releases.freed);
  EXPECT_EQ(list.find(1), 0);
  EXPECT_EQ(list.find(33), 32);
}

void adopted_array_kept_by_caller() {
  int own[4] = {11, 12, 13, 0};
  int* array = own;
  {
    TAG_LIST list;
    EXPECT_EQ(list.SetBuffer(AM_CALLER, array, 3, 4), 1);
    EXPECT_TRUE(array == own);
    EXPECT_EQ(list.find(13), 2);
    EXPECT_EQ(list.add(14), 3);
    EXPECT_EQ(own[3], 14);  // the list works in the caller's array
  }
  EXPECT_EQ(own[0], 11);  // and left it alone when destroyed
}

// ---- the diagnostic ---------------------------------------------------------

constexpr int kMaxCapture = 256;
char g_captured[kMaxCapture];
int g_captured_length;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the message's length
// (its NUL included) and address; a vectored handler sees it first.
long __stdcall capture_debug_string(ExceptionPointers* pointers) {
  const ExceptionRecord* record = pointers->record;
  if (record->code != kDebugPrintException || record->parameter_count < 2) return kContinueSearch;
  const char* text = reinterpret_cast<const char*>(record->parameters[1]);
  for (unsigned long long i = 0; i + 1 < record->parameters[0]; ++i) {
    if (g_captured_length + 2 < kMaxCapture) g_captured[g_captured_length++] = text[i];
  }
  g_captured[g_captured_length++] = '\n';
  g_captured[g_captured_length] = '\0';
  return kContinueSearch;
}

// The storage manager's test entry, linked through storage_manager.lib: with
// the hooks set, every area allocation fails; with them removed, none does.
int refuse_area_allocations(int call) { return call == SM_CALL_ALLOC_IN_AREA ? 1 : 0; }

void fail_area_allocations(bool on) {
  static const SM_TEST_HOOKS refusing = {refuse_area_allocations, nullptr, 0, 0};
  SM_testing()->set_hooks(on ? &refusing : nullptr);
}

// With the header pool drained and the storage manager refusing, a store
// writes the diagnostic and answers -2, through the MSVC names as through
// the GCC ones.
void missing_header_reaches_debugger_output() {
  fail_area_allocations(true);
  constexpr int kLists = 64;
  TAG_LIST lists[kLists];  // each holds a header that the pool had free
  int last = 0;
  for (int i = 0; i < kLists && last != -2; ++i) last = lists[i].add(1);

  TAG_LIST list;
  void* handler = AddVectoredExceptionHandler(1, capture_debug_string);
  const int first = list.add(4);
  const int second = list.add_no_check(5);
  RemoveVectoredExceptionHandler(handler);
  fail_area_allocations(false);

  EXPECT_EQ(last, -2);
  EXPECT_EQ(first, -2);
  EXPECT_EQ(second, -2);
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(
      same_bytes(g_captured, TAG_LIST_NO_HEADER_MESSAGE "\n" TAG_LIST_NO_HEADER_MESSAGE "\n"));
}

// ---- arrays from the platform libraries -------------------------------------

int live_persistent_blocks() { return SM_testing()->live_persistent_blocks(); }

// The kernel library's count of its live blocks, which only tests read.
extern "C" __declspec(dllimport) int ZQ_MEMORY_live_blocks(void);

// Fills slots 0..n-1 with 1..n.
int* filled(void* block, int n) {
  int* array = static_cast<int*>(block);
  if (array != nullptr) {
    for (int i = 0; i < n; ++i) array[i] = i + 1;
  }
  return array;
}

// The application allocates each array from the DLL that the list later
// releases it through: the storage manager's SM_free for AM_PERSISTENT, the
// kernel library's ZQ_MEMORY_free for AM_KERNEL. Growth releases the one,
// the destructor the other, each exactly once.
void platform_arrays_released_by_their_libraries() {
  const int persistent_before = live_persistent_blocks();
  const int kernel_before = ZQ_MEMORY_live_blocks();
  int* persistent = filled(SM_alloc_persistent(8 * sizeof(int)), 4);
  int* kernel = filled(ZQ_MEMORY_alloc(8 * sizeof(int)), 4);
  EXPECT_TRUE(persistent != nullptr && kernel != nullptr);
  if (persistent == nullptr || kernel == nullptr) return;
  EXPECT_EQ(SM_validate(persistent), 1);
  EXPECT_EQ(live_persistent_blocks(), persistent_before + 1);
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), kernel_before + 1);
  {
    TAG_LIST from_storage_manager;
    TAG_LIST from_kernel;
    EXPECT_EQ(from_storage_manager.SetBuffer(AM_PERSISTENT, persistent, 4, 8), 1);
    EXPECT_EQ(from_kernel.SetBuffer(AM_KERNEL, kernel, 4, 8), 1);
    EXPECT_TRUE(persistent == nullptr && kernel == nullptr);  // the lists own them
    EXPECT_EQ(from_storage_manager.find(4), 3);
    EXPECT_EQ(from_kernel.add(5), 4);  // the room up to the capacity
    EXPECT_TRUE(from_storage_manager != from_kernel);

    // Past its capacity the first list moves to a persistent block of its
    // own and releases the adopted one; the other is released at the end.
    add_one_by_one(from_storage_manager, 40);
    EXPECT_EQ(from_storage_manager.find(40), 39);
    EXPECT_EQ(live_persistent_blocks(), persistent_before + 1);
    EXPECT_EQ(ZQ_MEMORY_live_blocks(), kernel_before + 1);
  }
  EXPECT_EQ(live_persistent_blocks(), persistent_before);
  EXPECT_EQ(ZQ_MEMORY_live_blocks(), kernel_before);
}

}  // namespace

extern "C" void client_main() {
  empty_handle_reads_as_empty();
  single_tags();
  cursor_and_indexes();
  every_index_type();
  walks_and_names();
  growth_and_bulk_adds();
  equality();
  copies_and_moves();
  constructors_return_this();
  adopted_array_released_by_callback();
  growth_releases_adopted_array();
  adopted_array_kept_by_caller();
  platform_arrays_released_by_their_libraries();
  missing_header_reaches_debugger_output();

  write(g_failures == 0 ? "MSVC-ABI client: every check passed\n"
                        : "MSVC-ABI client: checks failed\n");
  ExitProcess(g_failures == 0 ? 0 : 1);
}
