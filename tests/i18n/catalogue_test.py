#!/usr/bin/env python3
"""The catalogue of the window's texts (i18n/velkid_en.ts) against the sources and a golden list.

1. lupdate run afresh over the sources finds exactly the source texts the checked-in .ts holds:
   a text added, removed or changed in the code without `--target velkid_window_lupdate` fails.
2. Those Japanese source texts, context by context, are byte for byte the golden list
   (tests/i18n/japanese_texts.txt): a changed character of any window text fails.
3. Every text has a finished English translation (no type="unfinished", none empty), with the
   same placeholders (%s, %1, %2, ...) and, where the source has a mnemonic (&X), one of its own.

Usage: catalogue_test.py LUPDATE SOURCE_ROOT OPTIONS...  (OPTIONS: lupdate's, as the build's)
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SOURCE_GLOBS = ["app/*.cpp", "app/*.h", "chart/*.cpp", "output/*.cpp", "output/*.h"]
# Qt's own classes (QLineEdit::tr for the edit's context menu): their source texts are Qt's
# English, worded in Japanese by Qt's own translation (qtbase_ja), not Japanese texts of ours.
QT_CONTEXT = re.compile(r"^Q[A-Z]\w*$")


def messages(ts_path):
    """[(context, source, translation element)] in the file's order."""
    out = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            out.append((name, message.findtext("source"), message.find("translation")))
    return out


def golden_line(context, source):
    # One text a line; a line break inside a text written as \n, a backslash as \\.
    text = source.replace("\\", "\\\\").replace("\n", "\\n")
    return f"{context}\t{text}"


def placeholders(text):
    return collections.Counter(re.findall(r"%(?:s|[1-9])", text))


def main():
    lupdate, root, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    checked_in = os.path.join(root, "i18n", "velkid_en.ts")
    failures = []

    sources = sorted(f for pattern in SOURCE_GLOBS for f in glob.glob(os.path.join(root, pattern)))
    with tempfile.TemporaryDirectory() as folder:
        fresh = os.path.join(folder, "velkid_en.ts")
        subprocess.run([lupdate, "-silent", "-I", root, *options, *sources, "-ts", fresh],
                       check=True)
        found = [(c, s) for c, s, _ in messages(fresh)]
    catalogue = messages(checked_in)
    held = [(c, s) for c, s, _ in catalogue]
    for key in sorted(set(found) - set(held)):
        failures.append(f"in the sources, not in the .ts (run the velkid_window_lupdate "
                        f"target): {key}")
    for key in sorted(set(held) - set(found)):
        failures.append(f"in the .ts, no longer in the sources: {key}")

    golden_path = os.path.join(root, "tests", "i18n", "japanese_texts.txt")
    with open(golden_path, encoding="utf-8") as f:
        golden = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
    now = sorted(golden_line(c, s) for c, s in found if not QT_CONTEXT.match(c))
    if sorted(golden) != now:
        for line in sorted(set(golden) - set(now)):
            failures.append(f"golden Japanese text no longer in the window: {line!r}")
        for line in sorted(set(now) - set(golden)):
            failures.append(f"Japanese text not in the golden list: {line!r}")

    finished = 0
    for context, source, translation in catalogue:
        english = translation.text if translation is not None else None
        kind = translation.get("type") if translation is not None else "missing"
        if kind or not english:
            failures.append(f"no finished English ({kind or 'empty'}): {context}: {source!r}")
            continue
        if placeholders(source) != placeholders(english):
            failures.append(f"placeholders differ: {context}: {source!r} -> {english!r}")
        if QT_CONTEXT.match(context):
            if english != source:
                failures.append(f"Qt's own text changed: {context}: {source!r} -> {english!r}")
            finished += 1
            continue
        if re.search(r"\(&\w\)|&\w", source) and not re.search(r"&\w", english):
            failures.append(f"mnemonic lost: {context}: {source!r} -> {english!r}")
        if re.search(r"[\u3000-\u9fff\uff01-\uff5e]", english):
            failures.append(f"Japanese left in the English: {context}: {english!r}")
        finished += 1

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(catalogue)} texts in the catalogue, {finished} with finished English, "
          f"{len(catalogue) - finished} unfinished")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
