#!/usr/bin/env python3
"""A save ended by a signal at any of its system calls leaves the old file whole (or the new one
complete) and no temporary file: velkid-cli --listing over an existing file, run under strace,
which sends the signal as the process enters the chosen system call (inject=CALL:signal=SIG:
when=N). Each system call of the save is taken in turn, with SIGKILL and each catchable signal
that ends the program, once writing through an unnamed file and once through a named temporary
file (strace makes the system refuse the unnamed file). A temporary file that only SIGKILL can
leave (once the file has its name, before the rename) must be removed by the next save.

    interrupted_save_test.py VELKID-CLI
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

cli = os.path.realpath(sys.argv[1])
SIGNALS = ["SIGKILL", "SIGTERM", "SIGINT", "SIGHUP", "SIGPIPE"]
OLD = b"an old listing\r\n"
MODE = 0o640
if shutil.which("strace") is None:
    print("SKIP: strace is not installed")
    sys.exit(77)
work = tempfile.mkdtemp(prefix="velkid_interrupt_")
failures = []


def fresh_folder(name):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    target = os.path.join(folder, "iv.txt")
    with open(target, "wb") as f:
        f.write(OLD)
    os.chmod(target, MODE)
    return folder, target


def strace(folder, target, options, log):
    return subprocess.run(["strace", "-qq", "-o", log, *options, cli, "--listing", target],
                          cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=60)


# The new listing, and the system calls of the save: from the first that names the target to
# the close of the folder after the rename.
folder, target = fresh_folder("reference")
log = os.path.join(work, "reference.log")
NO_UNNAMED = ["-e", "inject=openat:error=EOPNOTSUPP:when=1+"]
done = strace(folder, target, [], log)
if done.returncode != 0:
    print("SKIP: strace cannot trace here:", done.stderr.decode(errors="replace")[:200])
    sys.exit(77)
with open(target, "rb") as f:
    NEW = f.read()


def save_calls(log):
    """[(name, occurrence of that name in the whole run, the call's text)] of the save."""
    counts, calls, inside = {}, [], False
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = re.match(r"([a-z0-9_]+)\(", line)
            if not match:
                continue
            name = match.group(1)
            counts[name] = counts.get(name, 0) + 1
            inside = inside or "iv.txt" in line
            if inside:
                calls.append((name, counts[name], line.strip()[:70]))
                if name == "close" and calls[-2][0] == "renameat":
                    break
    return calls


modes = {"unnamed file": save_calls(log)}
# The same save where the system refuses the unnamed file (as a file system without O_TMPFILE
# does): a preloaded openat answers it with EOPNOTSUPP, and the save goes on with a named
# temporary file.
if not any(name == "linkat" for name, _, _ in modes["unnamed file"]):
    failures.append("the save writes through no unnamed file: " + str(modes["unnamed file"]))
shim = os.path.join(work, "no_tmpfile.so")
with open(shim + ".c", "w") as f:
    f.write("""#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
static int Refused(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }
#define WRAP(NAME) \\
  int NAME(int dir, const char* path, int flags, ...) { \\
    static int (*real)(int, const char*, int, ...); \\
    va_list args; va_start(args, flags); int mode = va_arg(args, int); va_end(args); \\
    if (Refused(flags)) { errno = EOPNOTSUPP; return -1; } \\
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #NAME); \\
    return real(dir, path, flags, mode); \\
  }
WRAP(openat)
WRAP(openat64)
""")
subprocess.run(["cc", "-shared", "-fPIC", "-o", shim, shim + ".c", "-ldl"], check=True)
NAMED = ["-E", f"LD_PRELOAD={shim}"]
folder, target = fresh_folder("reference-named")
done = strace(folder, target, NAMED, os.path.join(work, "named.log"))
modes["named temporary file"] = save_calls(os.path.join(work, "named.log"))
with open(target, "rb") as f:
    if f.read() != NEW or done.returncode != 0:
        failures.append("the save through a named temporary file did not write the listing")
if any(name == "linkat" for name, _, _ in modes["named temporary file"]):
    failures.append("the refused unnamed file was linked all the same")


def interrupted(mode, index, signal):
    """Ends the save at its index-th call with the signal; returns the table's cell."""
    name, occurrence, _ = modes[mode][index]
    folder, target = fresh_folder(f"{mode[:5]}-{index}-{signal}")
    log = folder + ".log"
    options = ["-e", f"inject={name}:signal={signal}:when={occurrence}"]
    if mode == "named temporary file":
        options = NAMED + options
    strace(folder, target, options, log)
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if f"+++ killed by {signal}" not in text:
        return f"not ended by {signal}", False
    entries = sorted(os.listdir(folder))
    with open(target, "rb") as f:
        content = f.read()
    state = "old" if content == OLD else "new" if content == NEW else "CORRUPT"
    ok = state != "CORRUPT" and (os.stat(target).st_mode & 0o7777) == MODE
    if entries == ["iv.txt"]:
        return f"{state}, clean", ok
    left = [e for e in entries if e != "iv.txt"]
    if signal != "SIGKILL":
        return f"{state}, LEFT {left}", False
    # What SIGKILL leaves, a later save removes once it is a minute old and its writer is gone.
    for entry in left:
        old = time.time() - 120
        os.utime(os.path.join(folder, entry), (old, old))
    subprocess.run([cli, "--listing", target], stdout=subprocess.DEVNULL, timeout=60)
    after = sorted(os.listdir(folder))
    return f"{state}, temp left, next save removes it", ok and after == ["iv.txt"]


try:
    with ThreadPoolExecutor(max_workers=6) as pool:
        for mode, calls in modes.items():
            jobs = [(index, signal) for index in range(len(calls)) for signal in SIGNALS]
            cells = dict(zip(jobs, pool.map(lambda job: interrupted(mode, *job), jobs)))
            article = "an" if mode[0] in "aeiou" else "a"
            print(f"\nthrough {article} {mode}: {len(calls)} system calls x {len(SIGNALS)} signals")
            print(f"{'system call':34}" + "".join(f"{s:>22}" for s in SIGNALS))
            for index, (name, occurrence, text) in enumerate(calls):
                row = [cells[(index, signal)] for signal in SIGNALS]
                print(f"{text[:33]:34}" + "".join(f"{cell[0][:21]:>22}" for cell in row))
                for signal, (cell, ok) in zip(SIGNALS, row):
                    if not ok:
                        failures.append(f"{mode}: {signal} at {text}: {cell}")
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
outcome = "nothing left behind, no file damaged" if not failures else f"{len(failures)} failures"
print(f"\ninterrupted saves: {outcome}")
sys.exit(1 if failures else 0)
