// base/result_codes.h - the result codes, named for the library's own
// code. Their values are part of the interface (tag_list.h lists them), so
// they never change.
#pragma once

namespace tag_list::base::result {

inline constexpr int kDone = 1;         // success, where no position is returned
inline constexpr int kNotFound = -1;    // not found, or nothing to do
inline constexpr int kNoHeader = -2;    // no header could be allocated
inline constexpr int kNoSlots = -3;     // the list has no slot array
inline constexpr int kNoIndex = -4;     // past 32 slots without an index
inline constexpr int kOutOfRange = -5;  // an argument is out of range
inline constexpr int kNoRoom = -6;      // a count would overflow, growth failed, or no scratch
inline constexpr int kNoNode = -7;      // no bucket node could be allocated
// No persistent block for growth: never a member's result, as every member
// that grows answers kNoRoom for it.
inline constexpr int kNoBlock = -8;

}  // namespace tag_list::base::result
