# SPDX-License-Identifier: MIT
"""Element-structure comparer on Python's xml.etree, for the benchmark.

    python3 peer_etree.py A B

Parses both documents into trees, then walks them in step without
recursion (documents nest 10,000 deep): same root name, same number of
children, children equal pair by pair.  Exit 0 when equal, 1 when
different, 2 on a parse error.
"""
import sys
import xml.etree.ElementTree as ET


def egaux(a, b):
    pile = [(a, b)]
    while pile:
        x, y = pile.pop()
        if x.tag != y.tag or len(x) != len(y):
            return False
        pile.extend(zip(reversed(x), reversed(y)))
    return True


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: peer_etree.py A B\n")
        return 2
    try:
        a = ET.parse(sys.argv[1]).getroot()
        b = ET.parse(sys.argv[2]).getroot()
    except (ET.ParseError, OSError) as e:
        sys.stderr.write(f"{e}\n")
        return 2
    eq = egaux(a, b)
    print("equal" if eq else "different")
    return 0 if eq else 1


sys.exit(main())
