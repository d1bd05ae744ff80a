#!/usr/bin/env python3
"""Checks that every source of a unity build compiles on its own.

A unity build compiles its sources in batches, so a file that lacks an
include compiles as long as an earlier file of its batch has it, and fails
in a build without batches (scripts/run.sh sets one up). This check takes
the build's compile commands (compile_commands.json), and runs each batch's
command once for every source of the batch instead of the batch file, with
-fsyntax-only: the same flags, include paths and precompiled header (what
the precompiled header provides counts as included), no object written.
Sources the build compiles alone already are compiled alone by the build.

    check-standalone.py BUILD_DIR [--alone-in OTHER_BUILD_DIR] [--under FOLDER]... [-j JOBS]
    check-standalone.py BUILD_DIR --unbuilt [-j JOBS]

With --alone-in, the sources that another build (one without batches)
defines are not checked again: it compiles them alone, or --unbuilt checks
them there.

With --unbuilt, BUILD_DIR is a build without batches that defines more
programs than it builds (the sanitizer build defines the test programs its
label filter leaves out, outside "all"): every source whose object the build
did not write is checked with its own command. Generated sources and the
meta-object code of those programs are made first.

With --under, the sources in FOLDER (relative to the project root) are
checked as the compile commands give them, batched or not: for a folder a
build leaves out (the benchmarks of the test command's build, checked from a
configured but unbuilt folder).

Prints the errors of each source that does not compile and exits 1, else 0.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

UNITY_FILE = re.compile(r"/Unity/unity_[0-9]+_cxx\.cxx$")
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def batch_sources(unity_file):
    with open(unity_file, encoding="utf-8") as f:
        return UNITY_INCLUDE.findall(f.read())


def standalone_command(arguments, unity_file, source):
    """The batch's command for one source: syntax only, no object."""
    command = []
    skip = False
    for arg in arguments:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-MD", "-MMD"):
            continue
        command.append(source if arg == unity_file else arg)
    return command + ["-fsyntax-only"]


def database(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        return json.load(f)


def commands(build_dir, folders, compiled_alone=frozenset()):
    for entry in database(build_dir):
        file = entry["file"]
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        sources = batch_sources(file) if UNITY_FILE.search(file) else [file]
        for source in sources:
            if folders is None:
                if sources == [file]:
                    continue
            elif not any(os.path.abspath(source).startswith(folder + os.sep) for folder in folders):
                continue
            if source in compiled_alone:
                continue
            yield source, entry["directory"], standalone_command(arguments, file, source)


def object_path(arguments, directory):
    for i, arg in enumerate(arguments[:-1]):
        if arg == "-o":
            return os.path.join(directory, arguments[i + 1])
    return None


TARGET_DIR = re.compile(r"/CMakeFiles/([^/]+)\.dir/")


def unbuilt_commands(build_dir):
    """The sources of a build without batches whose objects it did not write,
    after making their generated sources and their targets' meta-object code."""
    jobs, missing, targets = [], [], set()
    for entry in database(build_dir):
        file, directory = entry["file"], entry["directory"]
        if UNITY_FILE.search(file):
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        obj = object_path(arguments, directory)
        if obj is None or os.path.exists(obj):
            continue
        match = TARGET_DIR.search(obj)
        if match:
            targets.add(match.group(1))
        if not os.path.exists(file):
            missing.append(file)
        jobs.append((file, directory, standalone_command(arguments, file, file)))
    known = subprocess.run(["ninja", "-C", build_dir, "-t", "targets", "all"], check=True,
                           stdout=subprocess.PIPE, text=True).stdout
    known = {line.split(":")[0] for line in known.splitlines()}
    generate = sorted(t + "_autogen" for t in targets if t + "_autogen" in known) + missing
    if generate:
        # What cannot be made (a library it waits for does not build) leaves
        # its sources failing below, with their errors.
        made = subprocess.run(["ninja", "-C", build_dir, "-k", "0"] + generate,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if made.returncode != 0:
            print(f"check-standalone: some generated sources of {build_dir} could not be made:\n"
                  + made.stdout[-4000:], end="")
    return jobs


def check(job):
    source, directory, command = job
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    return source, result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--alone-in", metavar="OTHER_BUILD_DIR")
    parser.add_argument("--under", action="append", metavar="FOLDER")
    parser.add_argument("--unbuilt", action="store_true")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [os.path.join(root, folder.rstrip("/")) for folder in args.under] if args.under else None
    compiled_alone = frozenset()
    if args.alone_in:
        compiled_alone = frozenset(entry["file"] for entry in database(args.alone_in)
                                   if not UNITY_FILE.search(entry["file"]))
    if args.unbuilt:
        jobs = unbuilt_commands(args.build_dir)
        if not jobs:
            print(f"check-standalone: {args.build_dir} built every source it defines")
            return 0
    else:
        jobs = list(commands(args.build_dir, folders, compiled_alone))
    if not jobs:
        what = "no sources in " + ", ".join(args.under) if folders else \
            "no unity batches (a build without batches compiles every source alone already)"
        print(f"check-standalone: {args.build_dir} has {what}")
        return 0 if not folders else 1
    failed = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, code, output in pool.map(check, jobs):
            if code != 0:
                failed.append(source)
                print(f"-- {source} does not compile on its own:\n{output}", end="")
    if failed:
        print(f"check-standalone: {len(failed)} of {len(jobs)} sources do not compile on their own:")
        for source in failed:
            print(f"  {os.path.relpath(source, root)}")
        return 1
    if args.unbuilt:
        what = "that the build did not compile"
    else:
        what = "in " + ", ".join(args.under) if folders else "of the unity batches"
    if args.alone_in:
        what += f" that {args.alone_in} does not define"
    print(f"check-standalone: all {len(jobs)} sources {what} compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
