// tests/support/list_driver.h - drives a few lists through random sequences
// of every public operation and checks each answer against a plain model.
//
// The same driver runs in the ordinary suite, fed by a seeded generator, and
// under the fuzzer, fed by the fuzzer's bytes: it asks CHOICES for every
// decision and never looks at where they come from.
//
// Normally the model predicts each answer exactly (where a tag stands more
// than once, any of its positions is right). Once the driver has planned an
// allocation failure, answers may be failures, each one the operation may
// give; after such a step every list must hold its tags and cursor as it
// did before the step or as success would have left them (a handle without
// a header may be left with an empty one), keep its invariants and never call
// a tag it holds absent. Between operations it checks every list's
// invariants, the pools' books and the storage the lists hold: after every
// step, or for large lists every so many steps (OPTIONS::full_check_every).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tag_list/tag_list.h"

class CHOICES {
 public:
  virtual ~CHOICES() = default;
  // pre: low <= high. A value in low..high.
  virtual long long between(long long low, long long high) = 0;
};

class LIST_DRIVER {
 public:
  static constexpr int kLists = 3;

  struct OPTIONS {
    bool plan_failures = false;  // let the choices make allocations fail
    int largest_bulk = 300;      // values in one bulk add, at most
    int largest_list = 1000;     // a list past this many slots is purged
    // Steps between full checks: every slot, cursor and invariant of each
    // list, and the storage books. Answers and counts are checked at every
    // step, and everything while failures are planned.
    int full_check_every = 1;
    // Of the SetBuffer calls and purges the operation mix asks for, the
    // percentage that run: fewer let lists grow long.
    int replace_percent = 100;

    // Lists that pass their second growth (over 65,536 slots), with full
    // checks spaced to match.
    static OPTIONS large_lists();
  };

  LIST_DRIVER(CHOICES& choices, OPTIONS options);
  // Purges the lists and releases every array the driver still owns.
  ~LIST_DRIVER();

  LIST_DRIVER(const LIST_DRIVER&) = delete;
  LIST_DRIVER& operator=(const LIST_DRIVER&) = delete;

  // Runs one operation and checks what it did. False once a check has
  // failed; fault() then says which and why, and no further step runs.
  bool step();
  const std::string& fault() const;
  // Runs the full checks now, as at the end of a run with spaced checks.
  bool check_everything();

  long long operations() const;
  long long planned_failures() const;
  long long adoptions() const;
  // Slot arrays moved to a new persistent block: growths, and copies of
  // grown lists.
  long long growths() const;
  // The most slots a list held after a step.
  int longest_list() const;

 private:
  struct STATE;
  std::unique_ptr<STATE> state_;
};
