// tests/support/list_model.h - what a list should hold, as a client sees it:
// the plain model that the operation driver checks every answer against.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tests/support/list_access.h"

// The slots, holes as 0, and beside them how many valid slots hold each tag,
// so that asking whether a list holds a tag and comparing two lists as
// multisets stay cheap for lists of a hundred thousand slots.
class MODEL {
 public:
  bool has_header = false;
  int cursor = -1;

  // The model of a list that the list's own state is taken for.
  static MODEL of(const TAG_LIST& list) {
    LIST_SNAPSHOT snapshot = LIST_SNAPSHOT::of(list);
    MODEL model;
    model.has_header = snapshot.has_header;
    model.cursor = snapshot.cursor;
    model.assign(std::move(snapshot.slots));
    return model;
  }

  const std::vector<int>& slots() const { return slots_; }
  int count() const { return static_cast<int>(slots_.size()); }
  int valid_count() const { return valid_; }
  bool holds(int position, int tag) const {
    return position >= 0 && position < count() && slots_[static_cast<std::size_t>(position)] == tag;
  }
  // pre: tag != 0.
  bool contains(int tag) const { return copies_.count(tag) != 0; }
  // The same valid tags, each as often, wherever they stand.
  bool same_tags(const MODEL& other) const { return copies_ == other.copies_; }

  void append(int tag) {
    slots_.push_back(tag);
    counted(tag, +1);
  }
  // A removal leaves a hole.
  void clear_slot(int position) {
    int& slot = slots_[static_cast<std::size_t>(position)];
    counted(slot, -1);
    slot = 0;
  }
  void assign(std::vector<int> slots) {
    slots_ = std::move(slots);
    copies_.clear();
    valid_ = 0;
    for (int tag : slots_) counted(tag, +1);
  }

  // As TAG_LIST::next.
  int next() {
    if (!has_header) return 0;
    for (int p = std::max(cursor + 1, 0); cursor + 1 >= 0 && p < count(); ++p) {
      if (slots_[static_cast<std::size_t>(p)] != 0) {
        cursor = p;
        return slots_[static_cast<std::size_t>(p)];
      }
    }
    cursor = count() - 1;
    return 0;
  }
  // As operator[] for an index that is not negative.
  int slot_at(unsigned long long i) {
    if (i >= slots_.size()) return 0;
    cursor = static_cast<int>(i);
    return slots_[i];
  }

  // The counts follow from the slots.
  bool operator==(const MODEL& other) const {
    return has_header == other.has_header && slots_ == other.slots_ && cursor == other.cursor;
  }

  std::string describe() const {
    if (!has_header) return "no header";
    std::ostringstream text;
    text << "cursor " << cursor << ", " << count() << " slots:";
    for (std::size_t p = 0; p < slots_.size() && p < 40; ++p) text << ' ' << slots_[p];
    if (slots_.size() > 40) text << " ...";
    return text.str();
  }

 private:
  void counted(int tag, int change) {
    if (tag == 0) return;  // a hole
    int& copies = copies_[tag];
    copies += change;
    if (copies == 0) copies_.erase(tag);
    valid_ += change;
  }

  std::vector<int> slots_;                // 0..high_index, holes as 0
  std::unordered_map<int, int> copies_;   // valid slots holding each tag; none at 0
  int valid_ = 0;
};
