# debugger/tag_list_gdb.py - gdb shows a TAG_LIST as its tags.
#
#   (gdb) print selection
#   $1 = TAG_LIST of 3 tags in 4 slots = {[0] = 11, [2] = 33, [3] = -44}
#   (gdb) print everything
#   $2 = TAG_LIST of 3 tags = {1201, 1207, 1313}
#   (gdb) print fresh
#   $3 = TAG_LIST (empty handle)
#
# Positions are shown where holes make them differ from the order; gdb's
# `set print elements` limit cuts long lists. Installed beside the library's
# other files where gdb loads it by itself for libtag_list.so (see README);
# by hand: `source <path>/tag_list_gdb.py`.
#
# The header record's type is private to the library, and a stripped library
# carries none, so the printer reads it by the offsets that the library
# asserts at compile time: high_index (int) at 0, n_valid (int) at 12 and the
# slot array (int*) at 16.

import gdb
import gdb.printing

HIGH_INDEX_OFFSET = 0
N_VALID_OFFSET = 12
SLOTS_OFFSET = 16
SLOTS_PER_READ = 1024  # slots read from the inferior at a time


def _at(address, value_type):
    return gdb.Value(address).cast(value_type.pointer()).dereference()


def _counted(count, noun):
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")


class TagListPrinter:
    """A TAG_LIST: its valid tags in position order."""

    def __init__(self, value):
        self.header = int(value["list_"])
        self.state = None  # (slot count, valid count, slot array address)
        self.problem = None
        if self.header != 0:
            self._read_header()

    def _read_header(self):
        int_type = gdb.lookup_type("int")
        try:
            count = int(_at(self.header + HIGH_INDEX_OFFSET, int_type)) + 1
            valid = int(_at(self.header + N_VALID_OFFSET, int_type))
            slots = int(_at(self.header + SLOTS_OFFSET, int_type.pointer()))
        except gdb.MemoryError:
            self.problem = "header at 0x%x unreadable" % self.header
            return
        if count < 0 or valid < 0 or valid > count or (count > 0 and slots == 0):
            self.problem = "damaged header at 0x%x: %d slots, %d tags" % (self.header, count, valid)
            return
        self.state = (count, valid, slots)

    def to_string(self):
        if self.header == 0:
            return "TAG_LIST (empty handle)"
        if self.problem is not None:
            return "TAG_LIST (%s)" % self.problem
        count, valid, _ = self.state
        if valid == count:
            return "TAG_LIST of %s" % _counted(valid, "tag")
        return "TAG_LIST of %s in %s" % (_counted(valid, "tag"), _counted(count, "slot"))

    def display_hint(self):
        # Without holes the positions are the order, and need not be shown.
        if self.state is not None and self.state[0] == self.state[1]:
            return "array"
        return None

    def children(self):
        if self.state is None:
            return
        count, _, slots = self.state
        int_type = gdb.lookup_type("int")
        # Read lazily, a chunk at a time: gdb stops asking at its limit.
        for first in range(0, count, SLOTS_PER_READ):
            length = min(SLOTS_PER_READ, count - first)
            chunk = _at(slots + 4 * first, int_type.array(length - 1))
            try:
                chunk.fetch_lazy()
            except gdb.MemoryError:
                yield "[%d]" % first, "<unreadable>"
                return
            for i in range(length):
                tag = int(chunk[i])
                if tag != 0:
                    yield "[%d]" % (first + i), tag


def build_pretty_printer():
    printers = gdb.printing.RegexpCollectionPrettyPrinter("tag_list")
    printers.add_printer("TAG_LIST", "^TAG_LIST$", TagListPrinter)
    return printers


# Loaded for libtag_list.so, the printer belongs to it; sourced by hand, to
# every program.
gdb.printing.register_pretty_printer(gdb.current_objfile(), build_pretty_printer(), replace=True)
