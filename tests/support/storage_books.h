// tests/support/storage_books.h - the books of the storage lists hold.
//
// STORAGE_BOOKS takes what is live when it is made as held by others;
// fault(lists) then says whether exactly the given lists account for all
// that was taken since: the blocks in use from the four pools, persistent
// blocks and kernel blocks. The pools' free lists and the lists' headers can
// be read only by a program that links the library's objects and so owns
// its pools; a program that links the shared library as clients do keeps
// books of the persistent and kernel blocks alone, with no list live.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/zq_control.h"
#include "platform/storage_manager/sm_control.h"
#include "tag_list/tag_list.h"

#if defined(TAG_LIST_BUILDING_LIBRARY)
#  define TAG_LIST_TEST_OWNS_POOLS 1
#  include "tests/support/invariants.h"
#  include "tests/support/list_access.h"
#else
#  define TAG_LIST_TEST_OWNS_POOLS 0
#endif

class STORAGE_BOOKS {
 public:
  // Empty when the books balance for `lists`, else the first kind of storage
  // that does not.
  std::string fault(const std::vector<const TAG_LIST*>& lists = {}) const {
#if TAG_LIST_TEST_OWNS_POOLS
    if (std::string pool_fault = pools_.fault(lists); !pool_fault.empty()) return pool_fault;
#endif
    if (sm_control::live_persistent_blocks() - persistent_ != held_by(lists, AM_PERSISTENT)) {
      return "persistent blocks held by no list";
    }
    if (ZQ_MEMORY_live_blocks() - kernel_ != held_by(lists, AM_KERNEL)) {
      return "kernel blocks held by no list";
    }
    return {};
  }

  // The lists whose slot arrays go back by `method`.
  static int held_by(const std::vector<const TAG_LIST*>& lists, unsigned int method) {
    int count = 0;
#if TAG_LIST_TEST_OWNS_POOLS
    for (const TAG_LIST* list : lists) {
      const VIRTUAL_LIST* header = header_of(*list);
      count += header != nullptr && header->slots != nullptr && header->method == method;
    }
#else
    (void)lists;
    (void)method;
#endif
    return count;
  }

 private:
#if TAG_LIST_TEST_OWNS_POOLS
  POOL_LEDGER pools_;
#endif
  int persistent_ = sm_control::live_persistent_blocks();
  int kernel_ = ZQ_MEMORY_live_blocks();
};
