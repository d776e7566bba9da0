// platform/kernel/zq_control.h - what tests read from the kernel library.
// Not installed: clients have no use for it.
#pragma once

#include "platform/kernel/zq_memory.h"

extern "C" {

// Blocks allocated and not yet freed.
ZQ_API int ZQ_MEMORY_live_blocks(void);

}  // extern "C"
