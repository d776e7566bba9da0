// hash_index/index_interface.h - the index interface and its entry.
#pragma once

// One index entry: a tag and the slot position that holds it. Entries are
// ordered by tag alone, as a signed value; the position travels along.
struct TAG_POSITION {
  int tag;
  int position;  // never negative
};

// What an index offers a list. Results are positions, 1, or negative codes.
// The table has exactly these three slots, in this order; each concrete class
// declares its own virtual destructor after them and is always destroyed
// through its own type.
class HASH_ENTRY {
 public:
  // Stores the pair without looking for the tag: 1, -5 for a negative
  // position, -7 when no node can be had, -6 for a bucket out of range.
  virtual int insert(int tag, int position) = 0;
  // The position of the tag's first pair. When there is none: -1, after
  // adding (tag, position) unless position is -1 (-7 if that fails). -5 for a
  // position below -1.
  virtual int lookup(int tag, int position) = 0;
  // Removes the pair that lookup would report and returns its position; -1
  // when the tag has none.
  virtual int erase(int tag) = 0;

 protected:
  HASH_ENTRY() = default;
  ~HASH_ENTRY() = default;
};
