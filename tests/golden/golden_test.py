#!/usr/bin/python3
"""The golden corpus: velkid-cli batch against the answers and listings recorded once.

    golden_test.py VELKID_CLI [--literal]     check (ctest runs both forms)
    golden_test.py VELKID_CLI --regenerate    rewrite the expected files (see below)

The commands (commands.tsv, written once by make_commands.py) are run through `velkid-cli batch`
in an empty folder. Every answer line must equal the recorded one (answers.tsv) and every saved
listing must have the recorded SHA-256 (listings.sha256, in sha256sum's format). Nothing here
computes a figure or a point: the recorded output is the reference, so a slip in code that the
fast and the exhaustive scan share shows up as a difference.

--literal runs the corpus's opening section (the STARTs before the first `clear`, cells that the
exhaustive scan decides in a moment) with the exhaustive scan, against the same records.

--regenerate is only for a deliberate, reviewed change of the output: it records what the given
velkid-cli answers now. scripts/golden-corpus.sh runs it; review `git diff tests/golden/` before
committing the result.

VELKID_CLI_RUNNER, when set, is put before the program (a qemu-user command for a cross-built
velkid-cli).
"""
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMMANDS = os.path.join(HERE, "commands.tsv")
ANSWERS = os.path.join(HERE, "answers.tsv")
LISTINGS = os.path.join(HERE, "listings.sha256")
PARAMETERS = ["S", "Jph", "Rs", "Rsh", "Jo", "n", "T"]
# The fields of an answer line: the command word, the nine result boxes, the plotted points,
# the listing lines, then one field per message box.
FIELDS = ["word", "Voc", "Isc", "Pmax", "Vmax", "Imax", "FF", "Eta", "Roc", "Rsc", "points",
          "listing lines"]


# The differing STARTs shown in detail; the rest are counted.
SHOWN_STARTS = 40


def read_lines(path):
    with open(path, encoding="utf-8", newline="\n") as f:
        return f.read().split("\n")[:-1]


def field_name(index):
    return FIELDS[index] if index < len(FIELDS) else "box %d" % (index - len(FIELDS) + 1)


def scratch_folder():
    # Every save replaces its file and syncs it; in memory (tmpfs) that costs nothing, on a disk
    # it is most of the run time. The saved listings take about 40 MB; a container's /dev/shm
    # can be smaller than that, and then the usual temporary folder serves.
    shm = "/dev/shm"
    base = None
    if os.path.isdir(shm) and os.access(shm, os.W_OK):
        space = os.statvfs(shm)
        if space.f_bavail * space.f_frsize >= 256 * 1024 * 1024:
            base = shm
    return tempfile.TemporaryDirectory(prefix="velkid-golden-", dir=base)


def run_batch(cli, commands, folder, literal):
    runner = os.environ.get("VELKID_CLI_RUNNER", "").split()
    argv = runner + [os.path.abspath(cli), "batch"] + (["--literal"] if literal else [])
    result = subprocess.run(argv, input="".join(c + "\n" for c in commands).encode("utf-8"),
                            stdout=subprocess.PIPE, cwd=folder, check=False)
    return result.returncode, result.stdout.decode("utf-8", errors="replace").split("\n")[:-1]


def listing_hashes(commands, folder):
    """sha256sum lines of the files the saves wrote ("absent" where a save wrote none)."""
    lines = []
    for command in commands:
        if command.startswith("save\t"):
            path = command.split("\t")[1]
            try:
                with open(os.path.join(folder, path), "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            except FileNotFoundError:
                digest = "absent"
            lines.append("%s  %s" % (digest, path))
    return lines


def describe(expected, got):
    """What differs between two answer lines, field by field."""
    a, b = expected.split("\t"), got.split("\t")
    out = []
    for i in range(max(len(a), len(b))):
        before = a[i] if i < len(a) else "(none)"
        after = b[i] if i < len(b) else "(none)"
        if before != after:
            out.append("%s: %r -> %r" % (field_name(i), before, after))
    return out


def compare(commands, answers, hashes, got_answers, got_hashes):
    """Prints each START whose answer, or whose following clear/save answer or saved listing,
    differs; returns the number of such STARTs."""
    expected_hash = dict((line.split("  ", 1)[1], line.split("  ", 1)[0]) for line in hashes)
    got_hash = dict((line.split("  ", 1)[1], line.split("  ", 1)[0]) for line in got_hashes)
    differing = 0
    group = None  # (line number, parameter texts, problems) of the START being looked at

    def close(group):
        nonlocal differing
        if group and group[2]:
            differing += 1
            if differing > SHOWN_STARTS:
                return
            number, parameters, problems = group
            print("line %d: start %s" % (number, "  ".join(
                "%s=%r" % (name, text) for name, text in zip(PARAMETERS, parameters))))
            for problem in problems:
                print("    " + problem)

    for index, command in enumerate(commands):
        fields = command.split("\t")
        if fields[0] == "start":
            close(group)
            group = (index + 1, fields[1:], [])
        problems = []
        expected = answers[index] if index < len(answers) else "(no answer)"
        got = got_answers[index] if index < len(got_answers) else "(no answer)"
        if expected != got:
            problems += ["%s answer %s" % (fields[0], d) for d in describe(expected, got)]
        if fields[0] == "save" and expected_hash.get(fields[1]) != got_hash.get(fields[1]):
            problems.append("listing differs (%s, line %d)" % (fields[1], index + 1))
        if group is None:
            group = (index + 1, ["(before any start)"] * 7, [])
        if fields[0] != "start" and problems:
            problems = ["after it, line %d: %s" % (index + 1, p) for p in problems]
        group[2].extend(problems)
    close(group)
    if differing > SHOWN_STARTS:
        print("... and %d more STARTs" % (differing - SHOWN_STARTS))
    if len(got_answers) != len(answers):
        print("%d answer lines for %d commands" % (len(got_answers), len(answers)))
        differing = max(differing, 1)
    return differing


def literal_section(commands):
    end = commands.index("clear")
    return commands[:end]


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and
                                       sys.argv[2] not in ("--literal", "--regenerate")):
        sys.exit("usage: golden_test.py VELKID_CLI [--literal | --regenerate]")
    cli = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) == 3 else "--fast"
    commands = read_lines(COMMANDS)
    if mode == "--literal":
        commands = literal_section(commands)
    with scratch_folder() as folder:
        status, got_answers = run_batch(cli, commands, folder, mode == "--literal")
        got_hashes = listing_hashes(commands, folder)
    if status != 0:
        print("golden: velkid-cli batch exited with status %d" % status)
    starts = sum(1 for c in commands if c.startswith("start\t"))

    if mode == "--regenerate":
        if status != 0 or len(got_answers) != len(commands):
            sys.exit("golden: not regenerated: status %d, %d answers for %d commands"
                     % (status, len(got_answers), len(commands)))
        for path, lines in ((ANSWERS, got_answers), (LISTINGS, got_hashes)):
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write("".join(line + "\n" for line in lines))
        print("golden: recorded %d answers (%d STARTs) and %d listing hashes"
              % (len(got_answers), starts, len(got_hashes)))
        return 0

    answers = read_lines(ANSWERS)[:len(commands)]
    hashes = read_lines(LISTINGS)[:len(got_hashes)]
    differing = compare(commands, answers, hashes, got_answers, got_hashes)
    scan = "exhaustive" if mode == "--literal" else "fast"
    if differing or status != 0:
        print("golden: FAIL: %d of %d STARTs differ from the recorded output (%s scan)"
              % (differing, starts, scan))
        return 1
    print("golden: %d STARTs, %d saved listings agree with the recorded output (%s scan)"
          % (starts, len(got_hashes), scan))
    return 0


if __name__ == "__main__":
    sys.exit(main())
