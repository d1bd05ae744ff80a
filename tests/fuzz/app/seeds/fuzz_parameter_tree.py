#!/usr/bin/env python3
"""Seeds of the parameter-tree harness too large to commit, written into the
folder given: trees one child deep then a sibling, in the INFO form a host
stores (a clear that copied subtrees overflowed the stack from about 15,000
levels)."""
import os
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for depth in (30000, 65):
    with open(os.path.join(folder, "deep-then-sibling-%d.info" % depth), "w") as out:
        out.write("k {\n" * depth + "}\n" * depth + "b 1\n")
