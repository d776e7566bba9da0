// tests/support/call_log.h - the storage manager's call log as text.
//
// Tests compare whole logs, e.g. {"SM_alloc_in_area(3, 56) -> H"}, naming
// the blocks they know: a block is shown by its name in `names`, "null", or
// "block" when unnamed. Area ids are shown as numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/storage_manager/sm_control.h"

using BLOCK_NAMES = std::map<const void*, std::string>;

inline std::string block_text(const void* block, const BLOCK_NAMES& names) {
  if (block == nullptr) return "null";
  const auto found = names.find(block);
  return found == names.end() ? "block" : found->second;
}

inline std::string call_text(const sm_control::Record& r, const BLOCK_NAMES& names) {
  using sm_control::Call;
  const std::string name = sm_control::call_name(r.call);
  const std::string block = block_text(r.block, names);
  switch (r.call) {
    case Call::init_module: return name + "()";
    case Call::create_area:
      return name + "(\"" + r.name + "\", " + std::to_string(r.flags) + ") -> " +
             std::to_string(r.area);
    case Call::alloc_in_area:
      return name + "(" + std::to_string(r.area) + ", " + std::to_string(r.size) + ") -> " + block;
    case Call::free_in_area: return name + "(" + std::to_string(r.area) + ", " + block + ")";
    case Call::free_area: return name + "(" + std::to_string(r.area) + ")";
    case Call::alloc_persistent: return name + "(" + std::to_string(r.size) + ") -> " + block;
    case Call::length:
    case Call::validate:
    case Call::free: return name + "(" + block + ")";
  }
  return name;
}

// The calls recorded since the last sm_control::reset or clear_calls.
inline std::vector<std::string> call_log(const BLOCK_NAMES& names = {}) {
  std::vector<std::string> lines;
  for (const sm_control::Record& r : sm_control::calls()) lines.push_back(call_text(r, names));
  return lines;
}
