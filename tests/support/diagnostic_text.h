// tests/support/diagnostic_text.h - the diagnostic a store writes when it
// finds no header, as the tests expect it. A macro, so that the MSVC-ABI
// client, which has no standard library, can join it into longer literals.
#pragma once

#define TAG_LIST_NO_HEADER_MESSAGE "ERROR! did not allocate list header!"

constexpr char kNoHeaderMessage[] = TAG_LIST_NO_HEADER_MESSAGE;
