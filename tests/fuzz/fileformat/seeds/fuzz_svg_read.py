#!/usr/bin/env python3
"""Seeds of the SVG reading harness that are not committed, written into the
folder given: the smaller files of librsvg's test suite where Debian's
librsvg2-tests installs them (crash files, reference tests), and one file
of deeply nested groups."""
import os
import shutil
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
base = "/usr/libexec/installed-tests/RSVG/fixtures"
for sub in ("crash", "render-crash", "reftests/svg1.1", "reftests/bugs", "dimensions", "text"):
    path = os.path.join(base, sub)
    if not os.path.isdir(path):
        continue
    for name in sorted(os.listdir(path)):
        source = os.path.join(path, name)
        if name.endswith(".svg") and os.path.getsize(source) <= 16384:
            shutil.copyfile(source, os.path.join(folder, "rsvg-" + sub.replace("/", "-") + "-" + name))
with open(os.path.join(folder, "nested-groups.svg"), "w") as out:
    out.write("<svg>" + "<g>" * 300 + "</g>" * 300 + "</svg>")
