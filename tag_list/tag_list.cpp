// tag_list/tag_list.cpp - the exported handle.
//
// Every member works through the header; a handle without one reads as an
// empty list and allocates only when it must store. Once the library's pools
// are being torn down (a client's static list destroyed late at exit, say),
// the headers are gone with their areas, so every member treats the handle
// as empty and touches nothing.

#include "tag_list/tag_list.h"

#include <cstring>
#include <new>

#include "base/result_codes.h"
#include "platform/win32/windows_api.h"
#include "storage/pools.h"
#include "tag_list/virtual_list.h"

namespace pools = tag_list::storage::pools;
namespace result = tag_list::base::result;

static_assert(sizeof(TAG_LIST) == sizeof(void*), "a TAG_LIST is one pointer wide");
static_assert(result::kDone == tag_list::done && result::kNotFound == tag_list::not_found &&
                  result::kNoHeader == tag_list::no_header &&
                  result::kNoSlots == tag_list::no_slot_array &&
                  result::kNoIndex == tag_list::no_index &&
                  result::kOutOfRange == tag_list::out_of_range &&
                  result::kNoRoom == tag_list::no_room &&
                  result::kNoNode == tag_list::no_index_node,
              "the library's codes are the ones its header names for clients");

namespace {

constexpr const char* kNoHeaderMessage = "ERROR! did not allocate list header!";

int report_no_header() {
  OutputDebugStringA(kNoHeaderMessage);
  return result::kNoHeader;
}

// What a store answers: `store`'s answer on the handle's header, or the
// diagnostic and -2 when the handle has none (none could be allocated, or
// the pools are gone). The caller has allocated the header if it had none.
template <typename STORE>
int store_in(VIRTUAL_LIST* header, STORE store) {
  if (header == nullptr) return report_no_header();
  return store(*header);
}

// Destroys a header and everything it owns.
void destroy(VIRTUAL_LIST* header) {
  header->FreeBuffer(FREE_MODE::purge);
  delete header;
}

// A new header holding the same slots, holes, positions and cursor as
// `source`, in storage of its own; null when that storage cannot be had.
VIRTUAL_LIST* copy_of(const VIRTUAL_LIST& source) {
  VIRTUAL_LIST* copy = new VIRTUAL_LIST;
  if (copy == nullptr) return nullptr;
  const int count = source.high_index + 1;
  if (copy->slots == nullptr || (count > copy->capacity && copy->Grow(count) != result::kDone)) {
    destroy(copy);
    return nullptr;
  }
  if (count > 0) {
    std::memcpy(copy->slots, source.slots, static_cast<std::size_t>(count) * sizeof(int));
  }
  copy->high_index = source.high_index;
  copy->n_valid = source.n_valid;
  copy->cursor = source.cursor;
  // Growth made the index while the copy was still empty.
  if (copy->index != nullptr && copy->fill_index() != result::kDone) {
    destroy(copy);
    return nullptr;
  }
  return copy;
}

// The slot at `i`, moving the cursor there; 0 when out of range.
// pre: i is not negative.
int slot_at(VIRTUAL_LIST* header, unsigned long long i) {
  if (header == nullptr || header->slots == nullptr) return 0;
  const long long count = static_cast<long long>(header->high_index) + 1;
  if (i >= static_cast<unsigned long long>(count)) return 0;
  header->cursor = static_cast<int>(i);
  return header->slots[i];
}

int signed_slot_at(VIRTUAL_LIST* header, long long i) {
  return i < 0 ? 0 : slot_at(header, static_cast<unsigned long long>(i));
}

}  // namespace

TAG_LIST::TAG_LIST() noexcept : list_(nullptr) {}

TAG_LIST::~TAG_LIST() { purge(); }

TAG_LIST::TAG_LIST(const TAG_LIST& other) : list_(nullptr) {
  const VIRTUAL_LIST* source = usable(other.list_);
  if (source != nullptr) list_ = copy_of(*source);
}

TAG_LIST& TAG_LIST::operator=(const TAG_LIST& other) {
  if (this == &other) return *this;
  const VIRTUAL_LIST* source = usable(other.list_);
  VIRTUAL_LIST* copy = source != nullptr ? copy_of(*source) : nullptr;
  // Without storage for the copy, this list keeps what it holds.
  if (source != nullptr && copy == nullptr) return *this;
  purge();
  list_ = copy;
  return *this;
}

TAG_LIST::TAG_LIST(TAG_LIST&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }

TAG_LIST& TAG_LIST::operator=(TAG_LIST&& other) noexcept {
  if (this != &other) {
    purge();
    list_ = other.list_;
    other.list_ = nullptr;
  }
  return *this;
}

void TAG_LIST::purge() {
  VIRTUAL_LIST* header = usable(list_);
  if (header == nullptr) return;
  destroy(header);
  list_ = nullptr;
}

void TAG_LIST::AllocVirtualList() {
  if (list_ != nullptr || !pools::pools_available()) return;
  try {
    // A null block skips construction; an exception from the constructor
    // gives the block back to the header pool on its way out.
    list_ = new VIRTUAL_LIST;
  } catch (...) {
    list_ = nullptr;
  }
}

int TAG_LIST::add(int tag) {
  if (tag == 0) return result::kNotFound;
  if (list_ == nullptr) AllocVirtualList();  // only the first store calls out
  return store_in(usable(list_), [tag](VIRTUAL_LIST& header) { return header.add(tag); });
}

int TAG_LIST::add_no_check(int tag) {
  if (tag == 0) return result::kNotFound;
  if (list_ == nullptr) AllocVirtualList();  // only the first store calls out
  return store_in(usable(list_), [tag](VIRTUAL_LIST& header) { return header.add_no_check(tag); });
}

int TAG_LIST::add(const int* const values, int n) {
  if (values == nullptr || n <= 0) return result::kNotFound;
  AllocVirtualList();
  return store_in(usable(list_),
                  [=](VIRTUAL_LIST& header) { return header.bulk_add_checked(values, n); });
}

int TAG_LIST::add_no_check(const int* const values, int n) {
  if (values == nullptr || n <= 0) return result::kNotFound;
  AllocVirtualList();
  return store_in(usable(list_),
                  [=](VIRTUAL_LIST& header) { return header.bulk_append(values, n); });
}

int TAG_LIST::add(const TAG_LIST& other) {
  const VIRTUAL_LIST* source = usable(other.list_);
  if (source == nullptr || source->high_index < 0) return result::kNotFound;
  return add(source->slots, source->high_index + 1);
}

int TAG_LIST::add_no_check(const TAG_LIST& other) {
  const VIRTUAL_LIST* source = usable(other.list_);
  if (source == nullptr || source->high_index < 0) return result::kNotFound;
  return add_no_check(source->slots, source->high_index + 1);
}

int TAG_LIST::find(int tag) const {
  VIRTUAL_LIST* header = usable(list_);
  if (tag == 0 || header == nullptr) return result::kNotFound;
  return header->find(tag);
}

int TAG_LIST::remove(int tag) {
  VIRTUAL_LIST* header = usable(list_);
  if (tag == 0 || header == nullptr) return result::kNotFound;
  return header->remove(tag);
}

int TAG_LIST::count() const {
  const VIRTUAL_LIST* header = usable(list_);
  return header == nullptr ? 0 : header->high_index + 1;
}

int TAG_LIST::valid_count() const {
  const VIRTUAL_LIST* header = usable(list_);
  return header == nullptr ? 0 : header->n_valid;
}

void TAG_LIST::reset() const {
  VIRTUAL_LIST* header = usable(list_);
  if (header != nullptr) header->cursor = -1;
}

int TAG_LIST::next() const {
  VIRTUAL_LIST* header = usable(list_);
  return header == nullptr ? 0 : header->next();
}

int TAG_LIST::operator[](short i) const { return signed_slot_at(usable(list_), i); }
int TAG_LIST::operator[](unsigned short i) const { return slot_at(usable(list_), i); }
int TAG_LIST::operator[](int i) const { return signed_slot_at(usable(list_), i); }
int TAG_LIST::operator[](unsigned int i) const { return slot_at(usable(list_), i); }
int TAG_LIST::operator[](long i) const { return signed_slot_at(usable(list_), i); }
int TAG_LIST::operator[](unsigned long i) const { return slot_at(usable(list_), i); }

int TAG_LIST::SetBuffer(AllocationMethod method, int*& array, int n, int capacity,
                        void (*const release)(void*, void*), const void* const release_data) {
  AllocVirtualList();
  // The data pointer is only ever handed back to the caller's callback.
  void* const data = const_cast<void*>(release_data);
  return store_in(usable(list_), [&](VIRTUAL_LIST& header) {
    return header.adopt(method, array, n, capacity, release, data);
  });
}

TAG_LIST::operator const int*() const {
  const VIRTUAL_LIST* header = usable(list_);
  return header == nullptr ? nullptr : header->slots;
}
