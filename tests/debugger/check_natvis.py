#!/usr/bin/env python3
"""tests/debugger/check_natvis.py - checks tag_list.natvis against the layout.

  check_natvis.py <tag_list.natvis> <natvis_layout program>

The file must be well-formed XML in the natvis namespace, with one view, of
TAG_LIST. The view reads the private header record by offsets, each through
an Intrinsic of the form *(<type>*)((char*)list_ + <offset>) named after the
field it reads: each must name a field whose offset and type the layout
program (built from the library's own headers) reports, and no other
expression may read through list_ by itself.
"""

import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

NAMESPACE = "{http://schemas.microsoft.com/vstudio/debugger/natvis/2010}"
FIELD_READ = re.compile(r"^\*\((?P<type>[A-Za-z_ ]+\*?)\*\)\(\(char\*\)list_ \+ (?P<offset>\d+)\)$")


def layout(program):
    """{"record::field": (offset, type)} as the library defines them."""
    fields = {}
    for line in subprocess.run([program], check=True, capture_output=True, text=True).stdout.splitlines():
        name, offset, type_name = line.split(" ", 2)
        fields[name] = (int(offset), type_name)
    return fields


def problems(natvis, fields):
    try:
        root = ElementTree.parse(natvis).getroot()
    except ElementTree.ParseError as error:
        yield "not well-formed XML: %s" % error
        return
    if root.tag != NAMESPACE + "AutoVisualizer":
        yield "the root is %s, not a natvis AutoVisualizer" % root.tag
    types = root.findall(NAMESPACE + "Type")
    if [t.get("Name") for t in types] != ["TAG_LIST"]:
        yield "expected one view, of TAG_LIST; found %s" % [t.get("Name") for t in types]
        return
    if fields.get("TAG_LIST::list_") != (0, "VIRTUAL_LIST*"):
        yield "TAG_LIST is not one VIRTUAL_LIST* named list_: %s" % fields.get("TAG_LIST::list_")
    intrinsics = types[0].findall(NAMESPACE + "Intrinsic")
    if not intrinsics:
        yield "no Intrinsic reads the header record"
    for intrinsic in intrinsics:
        name, expression = intrinsic.get("Name"), intrinsic.get("Expression")
        read = FIELD_READ.match(expression or "")
        if read is None:
            yield "Intrinsic %s: %r is not a field read" % (name, expression)
            continue
        expected = fields.get("VIRTUAL_LIST::" + name)
        found = (int(read.group("offset")), read.group("type").strip())
        if expected is None:
            yield "Intrinsic %s: the header record has no such field" % name
        elif found != expected:
            yield "Intrinsic %s reads %s at %d; the field is %s at %d" % (
                name, found[1], found[0], expected[1], expected[0])
    for element in types[0].iter():
        if element.tag == NAMESPACE + "Intrinsic":
            continue
        for text in list(element.attrib.values()) + [element.text or ""]:
            if "list_ +" in text or "list_+" in text:
                yield "%s reads the record without an Intrinsic: %r" % (element.tag, text)


def main():
    natvis, program = sys.argv[1:3]
    found = list(problems(natvis, layout(program)))
    for problem in found:
        print("tag_list.natvis: " + problem)
    if not found:
        print("tag_list.natvis: well-formed, and every field it reads matches the layout")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
