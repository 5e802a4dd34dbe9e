#!/usr/bin/env python3
"""velkid-cli --plot against drawing programs that misbehave: each case copies velkid-cli into a
folder of its own, with a fake drawing program where velkid-cli looks for it
(../libexec/velkid/velkid-plot from its own file), and runs it over an old picture. A program
that hangs is ended after 30 s, one that writes without end once it passes the size limit, both
with every process they started; a process left holding the picture's pipe does not hold
velkid-cli; bytes that are not a picture of the format asked for are not saved. In every failing
case the figures are printed, the status is 1 with the reason on standard error, the old picture
stays byte for byte and nothing else appears in its folder.

    plot_bounds_test.py VELKID-CLI [--no-memory-bound]

--no-memory-bound leaves out the check of velkid-cli's peak memory (a sanitized build, whose
peak is mostly the sanitizers' own).
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

cli = os.path.realpath(sys.argv[1])
memory_bound = "--no-memory-bound" not in sys.argv[2:]
work = tempfile.mkdtemp(prefix="velkid_plot_bounds_")
failures = []
TIME_LIMIT_S = 30
# The size limit for the default 345x321 picture: 8 bytes a pixel and 16 MiB.
SIZE_LIMIT = 8 * 345 * 321 + (16 << 20)
# velkid-cli may hold the picture twice over while it grows, beside its own few megabytes.
MEMORY_BOUND_KB = 3 * SIZE_LIMIT // 1024 + 64 * 1024
# The watchdog ends a velkid-cli that runs away, so that a broken bound fails the case instead
# of filling the machine.
WATCHDOG_S = 60
WATCHDOG_RSS_KB = 1 << 20
OLD = b"an old picture\n"


def png(width, height):
    """A PNG written from the format's definition: signature, IHDR, IDAT, IEND."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + b"\xff\xff\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


PNG = png(3, 2)
with open(os.path.join(work, "picture.png"), "wb") as f:
    f.write(PNG)
with open(os.path.join(work, "cut.png"), "wb") as f:
    f.write(PNG[:-12])
with open(os.path.join(work, "picture.jpg"), "wb") as f:
    f.write(b"\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\xff\xd9")

# Each fake program as a shell script; "{work}" is the shared folder, "{pids}" the file where a
# case notes itself and the processes it leaves, for the check that they are gone. What it
# leaves writes no messages: standard error is the test's own pipe.
HANG = "sleep 1000 2>/dev/null &\necho $$ $! >{pids}\nwait\n"
CLOSED_THEN_HANG = "exec >&-\nsleep 1000 2>/dev/null &\necho $$ $! >{pids}\nwait\n"
TRICKLE = "echo $$ >{pids}\nwhile :; do printf x; sleep 1; done\n"
ENDLESS = "exec cat /dev/zero\n"  # its process number is the shell's
LEAVES_HOLDER = "sleep 1000 2>/dev/null &\necho $$ $! >{pids}\ncat {work}/picture.png\n"
LEAVES_SESSION = "setsid sleep 1000 2>/dev/null &\necho $! >{pids}\ncat {work}/picture.png\n"


def timed_out(drawing):
    return (f"velkid-cli: --plot: the drawing program {drawing} did not finish within "
            f"{TIME_LIMIT_S} s; it was stopped")


def overlong(drawing):
    return (f"velkid-cli: --plot: the drawing program {drawing} wrote more than {SIZE_LIMIT} "
            f"bytes for a 345x321 picture; it was stopped")


def not_the_format(size, name):
    return lambda drawing: (f"velkid-cli: --plot: the drawing program {drawing} wrote {size} "
                            f"bytes that are not a picture in the format \"{name}\"")


def no_picture(drawing):
    return f"velkid-cli: --plot: the drawing program {drawing} wrote no picture"


SVG_CUT = '<?xml version="1.0"?>\n<svg width="345" height="321"><g><path d="M0 0"/></g>\n'
HTML = "<!DOCTYPE html>\n<html><body>no chart</body></html>\n"
# label, script, picture's extension, expected message (None: the picture is saved), the
# shortest and longest time the run may take, the processes left must be gone afterwards
CASES = [
    ("hangs with a child", HANG, "png", timed_out, TIME_LIMIT_S, TIME_LIMIT_S + 10, True),
    ("closes its output and hangs", CLOSED_THEN_HANG, "png", timed_out, TIME_LIMIT_S,
     TIME_LIMIT_S + 10, True),
    ("writes a byte a second", TRICKLE, "png", timed_out, TIME_LIMIT_S, TIME_LIMIT_S + 10, True),
    ("writes without end", "echo $$ >{pids}\n" + ENDLESS, "png", overlong, 0, 10, True),
    ("leaves a child holding its output", LEAVES_HOLDER, "png", None, 0, 10, True),
    ("leaves a process of another session holding its output", LEAVES_SESSION, "png", None, 0,
     10, False),
    ("writes nothing", "exit 0\n", "png", no_picture, 0, 10, False),
    ("writes garbage", "printf FAKE\n", "png", not_the_format(4, "png"), 0, 10, False),
    ("writes a JPEG for a PNG", "cat {work}/picture.jpg\n", "png",
     not_the_format(22, "png"), 0, 10, False),
    ("writes a PNG cut short", "cat {work}/cut.png\n", "png",
     not_the_format(len(PNG) - 12, "png"), 0, 10, False),
    ("writes a PNG for an SVG", "cat {work}/picture.png\n", "svg",
     not_the_format(len(PNG), "svg"), 0, 10, False),
    ("writes an HTML page for an SVG", f"printf '%s' '{HTML}'\n", "svg",
     not_the_format(len(HTML), "svg"), 0, 10, False),
    ("writes an SVG cut short", f"printf '%s' '{SVG_CUT}'\n", "svg",
     not_the_format(len(SVG_CUT), "svg"), 0, 10, False),
]


def check(label, ok, detail=""):
    if not ok:
        failures.append(f"{label}: {detail}")


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def noted_pids(path):
    try:
        with open(path) as f:
            return [int(word) for word in f.read().split()]
    except OSError:
        return []


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def stage(label, script):
    """A folder with velkid-cli and the fake drawing program; returns its paths."""
    root = os.path.join(work, label.replace(" ", "_"))
    os.makedirs(os.path.join(root, "bin"))
    os.makedirs(os.path.join(root, "libexec", "velkid"))
    os.makedirs(os.path.join(root, "out"))
    copy = os.path.join(root, "bin", "velkid-cli")
    shutil.copy2(cli, copy)
    drawing = os.path.join(root, "libexec", "velkid", "velkid-plot")
    pids = os.path.join(root, "pids")
    with open(drawing, "w") as f:
        f.write("#!/bin/sh\n" + script.format(work=work, pids=pids))
    os.chmod(drawing, 0o755)
    return root, copy, drawing, pids


def end_all(pids):
    for pid in noted_pids(pids):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def run(copy, target, pids, interrupt_after=None):
    """Runs velkid-cli --plot; its status, output, seconds taken and what the watchdog saw."""
    # The output goes to files, not pipes: a process the fake leaves cannot hold this test.
    root = os.path.dirname(os.path.dirname(copy))
    out_path, err_path = os.path.join(root, "stdout"), os.path.join(root, "stderr")
    start = time.monotonic()
    with open(out_path, "wb") as out_file, open(err_path, "wb") as err_file:
        process = subprocess.Popen([copy, "--plot", target], stdin=subprocess.DEVNULL,
                                   stdout=out_file, stderr=err_file)
    ran_away = []

    def watch():
        interrupt = interrupt_after
        while process.poll() is None:
            elapsed = time.monotonic() - start
            if interrupt is not None and elapsed >= interrupt:
                process.send_signal(signal.SIGINT)
                interrupt = None
            if elapsed > WATCHDOG_S or rss_kb(process.pid) > WATCHDOG_RSS_KB:
                ran_away.append(f"{elapsed:.1f} s, {rss_kb(process.pid)} kB")
                process.kill()
                end_all(pids)
            time.sleep(0.05)

    watcher = threading.Thread(target=watch)
    watcher.start()
    process.wait()
    seconds = time.monotonic() - start
    watcher.join()
    with open(out_path, "rb") as f:
        out = f.read().decode()
    with open(err_path, "rb") as f:
        err = f.read().decode()
    return process.returncode, out, err, seconds, ran_away


def run_case(case):
    label, script, extension, message, shortest, longest, leaves = case
    root, copy, drawing, pids = stage(label, script)
    target = os.path.join(root, "out", "iv." + extension)
    with open(target, "wb") as f:
        f.write(OLD)
    status, out, err, seconds, ran_away = run(copy, target, pids)
    check(label, not ran_away, f"velkid-cli ran away ({ran_away}) and was killed")
    check(label, "Voc = 0.656 [V]" in out, f"figures not printed: {out!r}")
    with open(target, "rb") as f:
        written = f.read()
    if message is None:
        check(label, status == 0 and err == "", f"status {status}, stderr {err!r}")
        check(label, written == PNG, "the picture was not saved")
    else:
        check(label, status == 1, f"status {status}")
        check(label, err.strip() == message(drawing), f"stderr {err!r}")
        check(label, written == OLD, f"the old picture changed: {written[:40]!r}")
    check(label, os.listdir(os.path.dirname(target)) == [os.path.basename(target)],
          f"the folder holds {os.listdir(os.path.dirname(target))}")
    check(label, shortest - 0.5 <= seconds <= longest, f"took {seconds:.1f} s")
    # SIGKILL to the group is sent before velkid-cli ends; give the system a moment to deliver.
    noted = noted_pids(pids)
    deadline = time.monotonic() + 5
    while leaves and any(alive(pid) for pid in noted) and time.monotonic() < deadline:
        time.sleep(0.05)
    if leaves:
        check(label, noted and not any(alive(pid) for pid in noted),
              f"processes {noted} left running")
    end_all(pids)  # a process of another session is the test's to end
    return label, status, seconds


def peak_memory_of_endless_writer():
    """velkid-cli's peak memory against a program that writes without end (its own process,
    under the watchdog)."""
    root, copy, drawing, pids = stage("memory", "echo $$ >{pids}\n" + ENDLESS)
    target = os.path.join(root, "out", "iv.png")
    child = os.fork()
    if child == 0:
        quiet = os.open(os.devnull, os.O_WRONLY)
        os.dup2(quiet, 1)
        os.dup2(quiet, 2)
        os.execv(copy, [copy, "--plot", target])
    start, ended, ran_away = time.monotonic(), threading.Event(), []

    def watch():
        while not ended.wait(0.05):
            elapsed = time.monotonic() - start
            if elapsed > WATCHDOG_S or rss_kb(child) > WATCHDOG_RSS_KB:
                ran_away.append(f"{elapsed:.1f} s, {rss_kb(child)} kB")
                os.kill(child, signal.SIGKILL)
                end_all(pids)
                return

    watcher = threading.Thread(target=watch)
    watcher.start()
    _, status, usage = os.wait4(child, 0)
    ended.set()
    watcher.join()
    end_all(pids)
    check("writes without end: memory", not ran_away, f"velkid-cli ran away ({ran_away})")
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


def interrupted():
    """SIGINT to velkid-cli while its drawing program hangs: it ends by the signal, and so does
    the program with what it started."""
    root, copy, drawing, pids = stage("interrupted", HANG)
    target = os.path.join(root, "out", "iv.png")
    with open(target, "wb") as f:
        f.write(OLD)
    status, out, err, seconds, ran_away = run(copy, target, pids, interrupt_after=1.0)
    label = "interrupted while drawing"
    check(label, status == -signal.SIGINT, f"status {status}, stderr {err!r}")
    check(label, seconds < 10, f"took {seconds:.1f} s")
    with open(target, "rb") as f:
        check(label, f.read() == OLD, "the old picture changed")
    noted = noted_pids(pids)
    deadline = time.monotonic() + 5
    while any(alive(pid) for pid in noted) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(label, noted and not any(alive(pid) for pid in noted), f"processes {noted} left")
    end_all(pids)
    return label, status, seconds


try:
    with ThreadPoolExecutor(max_workers=len(CASES) + 1) as pool:
        futures = [pool.submit(run_case, case) for case in CASES]
        futures.append(pool.submit(interrupted))
        results = [future.result() for future in futures]
    status, peak_kb = peak_memory_of_endless_writer()
    within = peak_kb <= MEMORY_BOUND_KB or not memory_bound
    check("writes without end: memory", status == 1 and within,
          f"status {status}, peak {peak_kb} kB, bound {MEMORY_BOUND_KB} kB")
    for label, status, seconds in results:
        print(f"{label}: status {status}, {seconds:.2f} s")
    print(f"writes without end: peak memory {peak_kb} kB")
finally:
    shutil.rmtree(work, ignore_errors=True)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
