# The resident interpreter of the tests' Python references (ResidentPython.h).
#
# A test program runs hundreds of short Python references (psd-tools reading
# a save, tifffile writing a fixture, numpy sums); most of each run went to
# starting the interpreter and importing numpy, tifffile or psd-tools. This
# interpreter imports them once, and runs each request in a process forked
# from it: the child starts with the modules imported and nothing else of an
# earlier request, and runs the command line as "python3 ARGS..." would,
# with the caller's folder and environment and its standard input, output
# and error on the files the request names.
#
# One request a line on standard input, a JSON object: "argv" (the
# arguments after the interpreter: "-c" and the code, or a script, then its
# arguments), "cwd", "env", "stdin", "stdout", "stderr" (file paths) and
# "modules" (imported here first, once, where they import). The answer is a
# line on standard output: the exit code, or minus the signal that ended it.

import ctypes
import json
import os
import sys


def run(request):
    """The child: the request's command line as a fresh interpreter runs it."""
    import atexit
    import builtins
    import runpy
    import traceback

    # Ended with this interpreter (a test that gave up on it kills it).
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL
    except Exception:
        pass
    os.chdir(request["cwd"])
    os.environ.clear()
    os.environ.update(request["env"])
    for fd, name, flags in ((0, "stdin", os.O_RDONLY),
                            (1, "stdout", os.O_WRONLY | os.O_CREAT | os.O_TRUNC),
                            (2, "stderr", os.O_WRONLY | os.O_CREAT | os.O_TRUNC)):
        opened = os.open(request[name], flags, 0o600)
        os.dup2(opened, fd)
        os.close(opened)
    encoding = sys.stdout.encoding
    sys.stdin = open(0, "r", encoding=encoding, closefd=False)
    sys.stdout = open(1, "w", encoding=encoding, closefd=False)
    sys.stderr = open(2, "w", encoding=encoding, errors="backslashreplace", closefd=False, buffering=1)
    argv = request["argv"]
    if argv[0] == "-c":
        sys.argv = ["-c"] + argv[2:]
        sys.path[0] = ""
        code = compile(argv[1], "<string>", "exec")
        target = lambda: exec(code, {"__name__": "__main__", "__builtins__": builtins})
    else:
        sys.argv = list(argv)
        sys.path[0] = os.path.dirname(os.path.abspath(argv[0]))
        target = lambda: runpy.run_path(argv[0], run_name="__main__")
    status = 0
    try:
        target()
    except SystemExit as end:
        if end.code is None:
            status = 0
        elif isinstance(end.code, int):
            status = end.code
        else:
            print(end.code, file=sys.stderr)
            status = 1
    except BaseException:
        traceback.print_exc()
        status = 1
    try:
        atexit._run_exitfuncs()
        sys.stdout.flush()
        sys.stderr.flush()
    except BaseException:
        status = status or 120
    os._exit(status & 0xFF)


def main():
    requests = os.fdopen(os.dup(0), "r", encoding="utf-8")
    answers = os.fdopen(os.dup(1), "w", encoding="utf-8")
    for fd in (requests.fileno(), answers.fileno()):
        os.set_inheritable(fd, False)
    # The children's standard streams are their own files.
    null = os.open(os.devnull, os.O_RDWR)
    os.dup2(null, 0)
    os.dup2(null, 1)
    os.close(null)
    imported = set()
    for line in requests:
        request = json.loads(line)
        for module in request.get("modules", []):
            if module not in imported:
                imported.add(module)
                try:
                    __import__(module)
                except Exception:
                    pass
        sys.stdout.flush()
        sys.stderr.flush()
        child = os.fork()
        if child == 0:
            try:
                requests.close()
                answers.close()
                run(request)
            finally:
                os._exit(70)
        _, status = os.waitpid(child, 0)
        answers.write("%d\n" % os.waitstatus_to_exitcode(status))
        answers.flush()


main()
