#!/usr/bin/python3
"""Mutation check: breaks the source one edit at a time and makes sure a named test fails.

Every mutant of the list (scripts/mutants.txt; its head describes the format) is applied in
turn to a copy of the tree (WORK/src, default build-mutate/src), only the programs its tests
need are rebuilt there (WORK/src/build, ccache when installed), and its tests run with a time
limit. The working tree is never written. Each mutant ends as one of:

  killed       a test failed, timed out (a hang counts as a kill and says so) or the mutant
               did not compile
  survived     every test passed: a fault that no test sees
  equivalent   listed with its reason for being equivalent, and every test passed
  contradicted listed as equivalent, yet a test failed: the reason is wrong
  stale        its original text no longer occurs exactly once in its file: the list needs
               mending after a change of the source

The exit status is 0 when every mutant is killed or equivalent, 1 when any survived, is stale
or contradicted, 2 when the unmutated tree does not build or fails the tests named.

  scripts/mutate.py [--id ID...] [--file PATH...] [--tests GROUP...] [--work DIR] [--list FILE]
                    [--check] [--show] [--prepare] [--no-equivalent] [--no-baseline]
                    [--timeout SECONDS]

--id and --file take glob patterns (fnmatch: "sweep-*", "model/fast_scan*"); --check only
checks that every selected mutant applies (no build); --show prints the selected mutants.
"""
import argparse
import fnmatch
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_TIMEOUT = 600  # seconds for one check line of a test group


class ListError(Exception):
    pass


class Check:
    """One line of a test group: a ctest selection or a program of the build with arguments."""

    def __init__(self, kind, args, timeout):
        self.kind, self.args, self.timeout = kind, args, timeout

    def __str__(self):
        return f"{self.kind} {shlex.join(self.args)}"


class Mutant:
    def __init__(self, ident, line):
        self.id, self.line = ident, line
        self.file = self.original = self.replacement = None
        self.tests, self.what, self.equivalent = [], "", ""


# ---------------------------------------------------------------------------------------------
# The list file


def parse_list(path):
    """Returns (groups, mutants) of the list file; raises ListError with the line on a fault."""
    groups, mutants = {}, []
    section = None  # ("tests", name) or Mutant
    key = None  # the key whose value the following "|" or indented lines continue
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n")

    def fail(number, message):
        raise ListError(f"{path}:{number}: {message}")

    for number, line in enumerate(lines, 1):
        if isinstance(section, Mutant) and key in ("from", "to") and line.startswith("|"):
            value = getattr(section, "original" if key == "from" else "replacement")
            part = line[1:]
            value = part if value is None else value + "\n" + part
            setattr(section, "original" if key == "from" else "replacement", value)
            continue
        if isinstance(section, Mutant) and key in ("what", "equivalent") and line.startswith(
                (" ", "\t")) and line.strip():
            attribute = "what" if key == "what" else "equivalent"
            setattr(section, attribute, (getattr(section, attribute) + " " + line.strip()).strip())
            continue
        key = None
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        header = re.fullmatch(r"\[(tests|mutant) ([A-Za-z0-9_.-]+)\]\s*", line)
        if header:
            kind, name = header.groups()
            if kind == "tests":
                if name in groups:
                    fail(number, f"test group {name} defined twice")
                groups[name] = []
                section = ("tests", name)
            else:
                if any(m.id == name for m in mutants):
                    fail(number, f"mutant {name} defined twice")
                section = Mutant(name, number)
                mutants.append(section)
            continue
        if section is None:
            fail(number, "text outside a [tests NAME] or [mutant ID] section")
        if isinstance(section, tuple):
            words = shlex.split(line)
            checks = groups[section[1]]
            if words[0] == "timeout" and len(words) == 2 and words[1].isdigit():
                if not checks:
                    fail(number, "timeout before any check of its group")
                checks[-1].timeout = int(words[1])
            elif words[0] in ("ctest", "run") and len(words) >= 2:
                checks.append(Check(words[0], words[1:], None))
            else:
                fail(number, "a test group line is 'ctest ARGS...', 'run PROGRAM [ARGS...]' or "
                     "'timeout SECONDS'")
            continue
        match = re.fullmatch(r"(file|tests|what|from|to|equivalent):( (.*))?", line)
        if not match:
            fail(number, f"unknown line in mutant {section.id}: {line!r}")
        key, value = match.group(1), match.group(3) or ""
        if key == "file":
            section.file = value.strip()
        elif key == "tests":
            section.tests = value.split()
        elif key == "what":
            section.what = value.strip()
        elif key == "equivalent":
            section.equivalent = value.strip()
        elif key == "from":
            section.original = value if value else None
        elif key == "to":
            section.replacement = value if value else None

    for m in mutants:
        where = f"{path}:{m.line}: mutant {m.id}"
        if not m.file:
            raise ListError(f"{where} names no file")
        if not m.original:
            raise ListError(f"{where} has no original text")
        if m.replacement is None:
            m.replacement = ""  # an empty "to:" deletes the original text
        if m.replacement == m.original:
            raise ListError(f"{where} changes nothing")
        if not m.tests:
            raise ListError(f"{where} names no test group")
        for name in m.tests:
            if name not in groups:
                raise ListError(f"{where} names the unknown test group {name}")
    return groups, mutants


# ---------------------------------------------------------------------------------------------
# The copy of the tree and its build


def run(command, log, timeout=None, env=None):
    """Runs command with its output appended to log; returns (exit status, timed out)."""
    with open(log, "a") as out:
        out.write(f"\n$ {shlex.join(command)}\n")
        out.flush()
        try:
            process = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT,
                                     timeout=timeout, env=env)
            return process.returncode, False
        except subprocess.TimeoutExpired:
            return None, True


def tree_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True, check=True).stdout.decode().split("\0")
    return [f for f in listed if f and os.path.isfile(os.path.join(root, f))]


def sync_copy(root, src):
    """Makes src hold the files of root's tree; unchanged files keep their time stamps, so the
    build there stays incremental."""
    wanted = set(tree_files(root))
    for name in sorted(wanted):
        source, target = os.path.join(root, name), os.path.join(src, name)
        with open(source, "rb") as stream:
            data = stream.read()
        try:
            with open(target, "rb") as stream:
                if stream.read() == data:
                    continue
        except FileNotFoundError:
            os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as stream:
            stream.write(data)
        shutil.copymode(source, target)
    for directory, subdirectories, files in os.walk(src):
        relative = os.path.relpath(directory, src)
        if relative == "build" or relative.startswith("build" + os.sep):
            subdirectories[:] = []
            continue
        if relative == ".":
            subdirectories[:] = [d for d in subdirectories if d != "build"]
        for name in files:
            path = os.path.normpath(os.path.join(relative, name))
            if path not in wanted:
                os.remove(os.path.join(directory, name))


def write_fresh(path, text):
    """Writes the file anew: its time stamp is now, later than any object built from the
    mutant, so the next build compiles the original again (a file moved back into place would
    keep its older time stamp, and the build would keep the mutant's object)."""
    with open(path, "w", encoding="utf-8", newline="") as stream:
        stream.write(text)
    now = time.time()
    os.utime(path, (now, now))


class Build:
    def __init__(self, src, log):
        self.src, self.dir, self.log = src, os.path.join(src, "build"), log
        self.env = dict(os.environ)
        self.env.setdefault("CCACHE_BASEDIR", os.path.commonpath([ROOT, src]))
        self.env.setdefault("CCACHE_NOHASHDIR", "1")
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.programs = {}
        self.test_targets = {}

    def configure(self):
        options = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVELKID_BENCH=OFF"]
        if shutil.which("ccache"):
            options.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        if not os.path.exists(os.path.join(self.dir, "CMakeCache.txt")) and shutil.which("ninja"):
            options += ["-G", "Ninja"]
        status, _ = run(["cmake", "-S", self.src, "-B", self.dir] + options, self.log,
                        env=self.env)
        return status == 0

    def build(self, targets):
        command = ["cmake", "--build", self.dir, "-j2"]
        if targets is not None:
            command += ["--target"] + sorted(targets)
        status, _ = run(command, self.log, env=self.env)
        return status == 0

    def find_programs(self):
        """The executables of the build by file name (the targets are named as their files)."""
        self.programs = {}
        for directory, subdirectories, files in os.walk(self.dir):
            subdirectories[:] = [d for d in subdirectories if d != "CMakeFiles"]
            for name in files:
                path = os.path.join(directory, name)
                if os.access(path, os.X_OK) and not name.endswith((".sh", ".py", ".so")):
                    self.programs.setdefault(name, path)

    def ctest_targets(self, args):
        """The programs the tests of a ctest selection run: the first word of each command and
        every argument that is a program of the build."""
        key = tuple(args)
        if key not in self.test_targets:
            shown = subprocess.run(["ctest", "--test-dir", self.dir, "--show-only=json-v1"] +
                                   args, capture_output=True, text=True, env=self.env)
            targets, count = set(), 0
            if shown.returncode == 0:
                for test in json.loads(shown.stdout).get("tests", []):
                    count += 1
                    for word in test.get("command", []):
                        name = os.path.basename(word)
                        if word.startswith(self.dir) and self.programs.get(name) == word:
                            targets.add(name)
            self.test_targets[key] = (targets, count)
        return self.test_targets[key]

    def targets_of(self, checks):
        """The targets the checks need, or None for the whole build: a test that runs no
        program of the build (the Python module's, run by python3) may need any of it."""
        targets = set()
        for check in checks:
            if check.kind == "run":
                targets.add(check.args[0])
            else:
                programs, count = self.ctest_targets(check.args)
                if count and not programs:
                    return None
                targets |= programs
        return targets


def run_checks(build, checks, default_timeout):
    """Runs the checks in order; returns None when all pass, else what failed first."""
    for check in checks:
        timeout = check.timeout or default_timeout
        if check.kind == "run":
            program = build.programs.get(check.args[0])
            if program is None:
                return f"no program {check.args[0]} in the build"
            output = os.path.join(os.path.dirname(build.log), "run.out")
            status, timed_out = run([program] + check.args[1:], output, timeout=timeout,
                                    env=build.env)
            with open(output, errors="replace") as out, open(build.log, "a") as log:
                text = out.read()
                log.write(text)
            os.remove(output)
            if timed_out:
                return f"timeout ({timeout} s) in {check.args[0]}"
            if status != 0:
                # GoogleTest names the first failing case; other programs only fail.
                failed = re.search(r"^\[  FAILED  \] ([^\s,]+)", text, re.M)
                return f"{check.args[0]} {failed.group(1)}" if failed else check.args[0]
            continue
        targets, count = build.ctest_targets(check.args)
        if count == 0:
            return f"no test matches '{check}'"
        output = os.path.join(os.path.dirname(build.log), "ctest.out")
        command = ["ctest", "--test-dir", build.dir, "-j2", "--stop-on-failure", "--timeout",
                   str(timeout), "--output-on-failure"] + check.args
        with open(output, "w") as out:
            try:
                process = subprocess.run(command, stdout=out, stderr=subprocess.STDOUT,
                                         timeout=timeout * 2 + 60, env=build.env)
                status, timed_out = process.returncode, False
            except subprocess.TimeoutExpired:
                status, timed_out = None, True
        with open(output) as out, open(build.log, "a") as log:
            text = out.read()
            log.write(f"\n$ {shlex.join(command)}\n{text}")
        if timed_out:
            return f"timeout ({timeout * 2 + 60} s) in '{check}'"
        if status != 0:
            failed = re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)", text, re.M)
            if failed:
                name, why = failed[0]
                return f"timeout ({timeout} s) in {name}" if why == "Timeout" else name
            return f"'{check}' (exit status {status})"
    return None


# ---------------------------------------------------------------------------------------------


def apply(src, mutant):
    """Returns (original file text, mutated text), or (None, why) when the mutant is stale."""
    path = os.path.join(src, mutant.file)
    try:
        with open(path, encoding="utf-8", newline="") as stream:
            text = stream.read()
    except FileNotFoundError:
        return None, f"{mutant.file} does not exist"
    count = text.count(mutant.original)
    if count != 1:
        return None, f"its original text occurs {count} times in {mutant.file}"
    return text, text.replace(mutant.original, mutant.replacement)


def one_line(text, width=60):
    text = " ".join(text.split())
    return text if len(text) <= width else text[: width - 1] + "…"


def select(mutants, options):
    chosen = []
    for m in mutants:
        if options.id and not any(fnmatch.fnmatchcase(m.id, p) for p in options.id):
            continue
        if options.file and not any(fnmatch.fnmatchcase(m.file, p) or m.file == p
                                    for p in options.file):
            continue
        if options.tests and not set(options.tests) & set(m.tests):
            continue
        if options.no_equivalent and m.equivalent:
            continue
        chosen.append(m)
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", default=os.path.join(ROOT, "scripts", "mutants.txt"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--id", nargs="+", default=[], help="mutant ids (glob patterns)")
    parser.add_argument("--file", nargs="+", default=[], help="source files (glob patterns)")
    parser.add_argument("--tests", nargs="+", default=[], help="mutants killed by these groups")
    parser.add_argument("--check", action="store_true", help="only check that mutants apply")
    parser.add_argument("--show", action="store_true", help="print the selected mutants")
    parser.add_argument("--prepare", action="store_true",
                        help="only copy the tree and build it (a later run starts faster)")
    parser.add_argument("--no-equivalent", action="store_true", help="skip equivalent mutants")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip running the tests on the unmutated tree first")
    parser.add_argument("--timeout", type=int, default=DEFAULT_TIMEOUT,
                        help="seconds for a check line without its own timeout")
    options = parser.parse_args()

    try:
        groups, mutants = parse_list(options.list)
    except ListError as error:
        print(f"mutate: {error}", file=sys.stderr)
        return 2
    chosen = select(mutants, options)
    if not chosen:
        print("mutate: no mutant selected", file=sys.stderr)
        return 2

    if options.show:
        for m in chosen:
            kind = "equivalent" if m.equivalent else " ".join(m.tests)
            print(f"{m.id:32} {m.file:32} {kind:12} {one_line(m.what or m.replacement)}")
        return 0

    if options.check:
        stale = 0
        for m in chosen:
            _, mutated = apply(ROOT, m)
            if _ is None:
                stale += 1
                print(f"stale: {m.id} ({m.file}): {mutated}")
        print(f"mutate: {len(chosen) - stale} of {len(chosen)} mutants apply, {stale} stale")
        return 1 if stale else 0

    work = os.path.abspath(options.work)
    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    log = os.path.join(work, "mutate.log")
    open(log, "w").close()
    started = time.time()
    sync_copy(ROOT, src)
    build = Build(src, log)
    print(f"mutate: {len(chosen)} mutants; copy and build in {work}, log in {log}", flush=True)
    if not build.configure() or not build.build(None):
        print(f"mutate: the unmutated tree does not build (see {log})")
        return 2
    build.find_programs()
    if options.prepare:
        print(f"mutate: the copy in {src} is built ({time.time() - started:.0f} s)")
        return 0

    used = []
    for m in chosen:
        for name in m.tests:
            if name not in used:
                used.append(name)
    for name in used:
        for check in groups[name]:
            if check.kind == "ctest" and build.ctest_targets(check.args)[1] == 0:
                print(f"mutate: test group {name}: no test matches '{check}'")
                return 2
    if not options.no_baseline:
        for name in used:
            failed = run_checks(build, groups[name], options.timeout)
            if failed:
                print(f"mutate: the unmutated tree fails test group {name}: {failed} "
                      f"(see {log})")
                return 2
        print(f"mutate: the unmutated tree passes {', '.join(used)} "
              f"({time.time() - started:.0f} s so far)", flush=True)

    results = []
    print("| id | file | result | s |\n|---|---|---|---|", flush=True)
    for m in chosen:
        begun = time.time()
        original, mutated = apply(src, m)
        if original is None:
            outcome, detail = "stale", mutated
        else:
            path = os.path.join(src, m.file)
            checks = [c for name in m.tests for c in groups[name]]
            try:
                write_fresh(path, mutated)
                if not build.build(build.targets_of(checks)):
                    failed = "does not compile"
                else:
                    failed = run_checks(build, checks, options.timeout)
            finally:
                write_fresh(path, original)
            if failed and m.equivalent:
                outcome, detail = "contradicted", f"listed as equivalent, yet killed by {failed}"
            elif failed:
                outcome, detail = "killed", f"by {failed}"
            elif m.equivalent:
                outcome, detail = "equivalent", m.equivalent
            else:
                outcome, detail = "survived", f"no test of {' '.join(m.tests)} fails"
        seconds = time.time() - begun
        results.append((m, outcome, detail, seconds))
        print(f"| {m.id} | {m.file} | {outcome}: {one_line(detail, 90)} | {seconds:.0f} |",
              flush=True)

    build.build(None)  # leaves the copy's build as the unmutated tree
    counts = {}
    for _, outcome, _, _ in results:
        counts[outcome] = counts.get(outcome, 0) + 1
    order = ["killed", "equivalent", "survived", "stale", "contradicted"]
    summary = ", ".join(f"{counts.get(k, 0)} {k}" for k in order if counts.get(k) or k in
                        ("killed", "survived"))
    print(f"mutate: {len(results)} mutants: {summary}; {time.time() - started:.0f} s in all")
    bad = [r for r in results if r[1] in ("survived", "stale", "contradicted")]
    for m, outcome, detail, _ in bad:
        print(f"mutate: {outcome.upper()} {m.id} ({m.file}): {detail}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
