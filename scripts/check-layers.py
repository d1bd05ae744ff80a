#!/usr/bin/env python3
"""Checks that the libraries form a straight line.

The folder table of docs/layout.md lists the libraries bottom up. A library's sources
may include headers of its own folder and of the libraries before it, and its
CMake lists may link only those; an include or a link of a later library is
reported with its file and line, and the check fails.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent


def cmake_libraries():
    """The library folders of the top CMakeLists.txt, in its order."""
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    m = re.search(r"set\(PELOR_LIBRARY_FOLDERS([^)]*)\)", text)
    return m.group(1).split() if m else []


def library_order():
    """The libraries in the order of docs/layout.md's folder table (rows top
    down, folders left to right)."""
    libraries = set(cmake_libraries())
    text = (root / "docs" / "layout.md").read_text(encoding="utf-8")
    table = text.split("## Folders", 1)[1].split("\n## ", 1)[0]
    order = []
    for line in table.splitlines():
        if line.startswith("| `"):
            order += [f for f in re.findall(r"`([A-Za-z]+)/`", line.split("|")[1]) if f in libraries]
    return order


def main():
    order = library_order()
    if order != cmake_libraries():
        print("check-layers: the folder table of docs/layout.md (" + ", ".join(order) + ") and PELOR_LIBRARY_FOLDERS ("
              + ", ".join(cmake_libraries()) + ") list the libraries in different orders")
        return 1
    rank = {folder: i for i, folder in enumerate(order)}
    include = re.compile(r'^\s*#\s*include\s*"([A-Za-z]+)/')
    link = re.compile(r"\bpelor_([A-Za-z]+)\b")
    problems = []
    for folder in order:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix in (".h", ".hpp", ".cpp", ".cc"):
                for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                    m = include.match(line)
                    if m and m.group(1) in rank and rank[m.group(1)] > rank[folder]:
                        problems.append(f"{path.relative_to(root)}:{number}: {folder}/ includes {m.group(1)}/")
            elif path.name == "CMakeLists.txt":
                for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                    code = line.split("#", 1)[0]
                    for target in link.findall(code):
                        if target in rank and rank[target] > rank[folder]:
                            problems.append(f"{path.relative_to(root)}:{number}: {folder}/ links pelor_{target}")
    if problems:
        print("check-layers: libraries must only use those before them in docs/layout.md's folder table ("
              + ", ".join(order) + "):")
        for p in problems:
            print("  " + p)
        return 1
    print("check-layers: " + " < ".join(order) + ": no include or link goes upwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
