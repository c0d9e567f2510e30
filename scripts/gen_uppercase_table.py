#!/usr/bin/env python3
"""Prints the table of velmo/text/uppercase.cpp: the code points with the
Unicode Uppercase property (Python's str.isupper of one character reads it from
DerivedCoreProperties), as runs of (first, last, stride)."""
import sys
import unicodedata

points = [c for c in range(0x110000) if chr(c).isupper()]
runs = []
i = 0
while i < len(points):
    j = i
    stride = 1
    if i + 1 < len(points) and points[i + 1] - points[i] in (1, 2):
        stride = points[i + 1] - points[i]
        while j + 1 < len(points) and points[j + 1] - points[j] == stride:
            j += 1
    runs.append((points[i], points[j], stride))
    i = j + 1

print(f"// Unicode {unicodedata.unidata_version}: {len(runs)} runs.")
line = ""
for first, last, stride in runs:
    item = f"{{0x{first:X}, 0x{last:X}, {stride}}}, "
    if len(line) + len(item) > 100:
        print(line.rstrip())
        line = ""
    line += item
if line:
    print(line.rstrip())
