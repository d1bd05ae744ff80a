#!/usr/bin/env python3
"""Checks that every source of a unity build compiles on its own.

A unity build compiles its sources in batches, so a file that lacks an
include compiles as long as an earlier file of its batch has it, and fails
in a build without batches (scripts/run.sh sets one up). This check takes
the build's compile commands (compile_commands.json), and runs each batch's
command once for every source of the batch instead of the batch file, with
-fsyntax-only: the same flags, include paths and precompiled header (what
the precompiled header provides counts as included), no object written.
Sources the build compiles alone already are compiled alone by the build,
and so is the first source of every batch it compiled: the batch file
includes it before anything else, after the precompiled header alone.

    check-standalone.py BUILD_DIR [--checked-in OTHER_BUILD_DIR] [--under FOLDER]... [-j JOBS]
    check-standalone.py BUILD_DIR --every [-j JOBS]

With --every, every source the build defines is checked that the build
did not compile alone itself: the sources of its batches, and the sources
compiled alone whose objects it did not write (the sanitizer build defines
the test programs its label filter leaves out, outside "all"). Generated
sources and the meta-object code of the programs it did not build are made
first.

With --checked-in, the sources that another build defines are not checked
again: --every checks them there.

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


def commands(build_dir, folders, checked_elsewhere=frozenset()):
    for entry in database(build_dir):
        file = entry["file"]
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        batched = bool(UNITY_FILE.search(file))
        sources = batch_sources(file) if batched else [file]
        if batched and first_compiled(arguments, entry["directory"], file, sources):
            sources = sources[1:]
        for source in sources:
            if folders is None:
                if not batched:
                    continue
            elif not any(os.path.abspath(source).startswith(folder + os.sep) for folder in folders):
                continue
            if source in checked_elsewhere:
                continue
            yield source, entry["directory"], standalone_command(arguments, file, source)


def defined_sources(build_dir):
    """Every source a build defines, its batches taken apart."""
    sources = set()
    for entry in database(build_dir):
        file = entry["file"]
        sources.update(batch_sources(file) if UNITY_FILE.search(file) else [file])
    return frozenset(sources)


def object_path(arguments, directory):
    for i, arg in enumerate(arguments[:-1]):
        if arg == "-o":
            return os.path.join(directory, arguments[i + 1])
    return None


def built(arguments, directory):
    """Whether the build wrote the object of a compile command."""
    obj = object_path(arguments, directory)
    return obj is not None and os.path.exists(obj)


def first_compiled(arguments, directory, unity_file, sources):
    """Whether the build compiled a batch with its first source as it is now:
    the batch file includes that source before anything else, so the batch's
    compile compiled it alone (after the precompiled header)."""
    obj = object_path(arguments, directory)
    if obj is None or not os.path.exists(obj) or not sources:
        return False
    made = os.path.getmtime(obj)
    return all(os.path.exists(f) and os.path.getmtime(f) <= made for f in (unity_file, sources[0]))


TARGET_DIR = re.compile(r"/CMakeFiles/([^/]+)\.dir/")


def every_command(build_dir):
    """Every source of a build that it did not compile alone itself: the
    sources of its batches (but the first of a batch it compiled), and those
    compiled alone whose objects it did not write; after making the generated
    sources and the meta-object code of the targets it did not build."""
    jobs, missing, targets = [], [], set()
    for entry in database(build_dir):
        file, directory = entry["file"], entry["directory"]
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        obj = object_path(arguments, directory)
        made = built(arguments, directory)
        batched = bool(UNITY_FILE.search(file))
        if made and not batched:
            continue
        sources = batch_sources(file) if batched else [file]
        if batched and first_compiled(arguments, directory, file, sources):
            sources = sources[1:]
        if not made:
            match = TARGET_DIR.search(obj or "")
            if match:
                targets.add(match.group(1))
            # Generated sources (resources, a batch's own among them) of a
            # target the build did not make.
            missing += [source for source in sources if not os.path.exists(source)]
        for source in sources:
            jobs.append((source, directory, standalone_command(arguments, file, source)))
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
    parser.add_argument("--checked-in", metavar="OTHER_BUILD_DIR")
    parser.add_argument("--under", action="append", metavar="FOLDER")
    parser.add_argument("--every", action="store_true")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [os.path.join(root, folder.rstrip("/")) for folder in args.under] if args.under else None
    checked_elsewhere = defined_sources(args.checked_in) if args.checked_in else frozenset()
    if args.every:
        jobs = every_command(args.build_dir)
        if not jobs:
            print(f"check-standalone: {args.build_dir} compiled every source it defines alone")
            return 0
    else:
        jobs = list(commands(args.build_dir, folders, checked_elsewhere))
    if not jobs:
        what = "no sources in " + ", ".join(args.under) if folders else \
            "no unity batches (a build without batches compiles every source alone already)"
        if args.checked_in and not folders:
            what = f"no batched sources that {args.checked_in} does not define"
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
    if args.every:
        what = "that the build did not compile alone"
    else:
        what = "in " + ", ".join(args.under) if folders else "of the unity batches"
    if args.checked_in:
        what += f" that {args.checked_in} does not define"
    print(f"check-standalone: all {len(jobs)} sources {what} compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
