#!/usr/bin/python3
"""Checks every #include of the tracked C++ sources, and every link of the CMake targets, against
the layers of README.md (Layout).

  scripts/check-layers.py [ROOT]

ROOT is the top of the tree (default: this script's). Its sources are the files git tracks
there, or, outside a git work tree, every file below it (so that a copy can be checked). A
quoted include names a file from the top of the tree or from the including file's folder; it
must exist (or be made by the build: output/version.h, output/english_catalogue.inc, a Qt .moc
file) and lie in a layer the including file may use. Qt headers (<QString>, <QtGui/QImage>,
<qglobal.h>) are allowed only where Qt is. A target of a CMakeLists.txt links only targets of
the folders its own folder may include (and Qt's only where Qt is), so that the build gives no
layer the libraries of one above it. Prints one line per fault, FILE:LINE: what; the exit
status is 1 when there is any, 0 otherwise.
"""
import os
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]+/.*|q[a-z0-9_]+\.h)$")

# What each layer may include besides itself: model computes numbers; data and fit give typed
# outcomes; output words them (texts, listings, JSON, plot geometry); chart paints with Qt Gui;
# session runs START, CLEAR, Save As and the fit; the faces app/, cli/ and python/ sit on top,
# and neither of app/ and cli/ uses the other.
LAYERS = {
    "model": set(),
    "data": {"model"},
    "fit": {"data", "model"},
    "output": {"fit", "data", "model"},
    "chart": {"output", "fit", "data", "model"},
    "session": {"output", "fit", "data", "model"},
    "cli": {"session", "output", "fit", "data", "model"},
    "app": {"session", "chart", "output", "fit", "data", "model"},
    "python": {"session", "output", "fit", "data", "model"},
}
# Folders that may include anything: they are not shipped.
FREE = {"tools", "tests", "bench"}
# Where Qt may be included. velkid-cli needs no Qt: only its drawing program paints the chart,
# so it alone in cli/ may include chart/ as well.
QT_FOLDERS = {"chart", "app"} | FREE
QT_FILES = {"cli/plot_program.cpp"}
EXTRA = {"cli/plot_program.cpp": {"chart"}}
# The CMake targets of those files: the drawing program alone in cli/ links the chart and Qt.
EXTRA_LINKS = {"velkid-plot": {"chart"}}
QT_TARGETS = {"velkid-plot"}
DEFINITION = re.compile(
    r"\b(?:add_library|add_executable|qt_add_executable|pybind11_add_module)\(\s*([\w.+-]+)")
LINK = re.compile(r"\btarget_link_libraries\(\s*([\w.+-]+)([^)]*)\)")
# The exact model is the session's to solve: the faces app/ and cli/ render the comparison it
# builds (session/exact_comparison.h) and include nothing of model/exact/ themselves.
UNSOLVED = {"app": "model/exact/", "cli": "model/exact/"}
# Headers the build writes: output/version.h from output/version.h.in, the English table
# output/english_catalogue.inc from i18n/velkid_en.ts, and the .moc files of the Qt Test programs.
GENERATED = {"output/version.h", "output/english_catalogue.inc"}


def tracked_files(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode()
        inside = subprocess.run(["git", "-C", root, "rev-parse", "--show-prefix"], check=True,
                                capture_output=True, text=True).stdout.strip()
        if inside == "":
            return [name for name in listed.split("\0") if name]
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders
                         if not s.startswith(".") and not s.startswith("build")]
        for name in names:
            files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return files


def layer_of(path):
    top = path.split("/", 1)[0]
    return top if "/" in path else None


def check(root):
    files = tracked_files(root)
    known = set(files) | GENERATED
    faults = []
    for path in sorted(f for f in files if SOURCE.search(f)):
        layer = layer_of(path)
        if layer is None:
            continue
        if layer not in LAYERS and layer not in FREE:
            faults.append(f"{path}: a source in {layer}/, which is no layer (README.md, Layout)")
            continue
        allowed = LAYERS.get(layer, set()) | {layer} | EXTRA.get(path, set())
        qt_allowed = layer in QT_FOLDERS or path in QT_FILES
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            lines = stream.read().split("\n")
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{path}:{number}"
            if quote == "<":
                if QT_HEADER.match(name) and not qt_allowed:
                    faults.append(f"{where}: <{name}> is Qt, which {layer}/ does not use")
                continue
            if name.endswith(".moc") and layer in FREE:
                continue
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if name in known:
                target = name
            elif beside in known:
                target = beside
            else:
                faults.append(f'{where}: "{name}" is no file of the tree')
                continue
            if layer in UNSOLVED and target.startswith(UNSOLVED[layer]):
                faults.append(f'{where}: "{name}" is the exact model, which {layer}/ leaves to '
                              f"the session (session/exact_comparison.h)")
                continue
            target_layer = layer_of(target)
            if layer in FREE or target_layer == layer or target_layer in allowed:
                continue
            faults.append(f'{where}: "{name}" is in {target_layer}/, which {layer}/ may not '
                          f"include (it may include {', '.join(sorted(allowed))})")
    return faults + check_links(root, files)


def check_links(root, files):
    """The links of the CMake targets: each target's folder is the layer of its CMakeLists.txt."""
    texts = {}
    folder_of = {}
    for path in sorted(f for f in files if f.endswith("CMakeLists.txt")):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            texts[path] = stream.read()
        for name in DEFINITION.findall(texts[path]):
            folder_of[name] = path.split("/", 1)[0] if "/" in path else None
    faults = []
    for path, text in texts.items():
        for match in LINK.finditer(text):
            target, items = match.group(1), match.group(2).split()
            layer = folder_of.get(target)
            if layer is None or layer in FREE or layer not in LAYERS:
                continue
            allowed = LAYERS[layer] | {layer} | EXTRA_LINKS.get(target, set())
            where = f"{path}:{text.count(chr(10), 0, match.start()) + 1}"
            for item in items:
                if item.startswith("Qt6::") or item.startswith("Qt::"):
                    if layer not in QT_FOLDERS and target not in QT_TARGETS:
                        faults.append(f"{where}: {target} links {item}, Qt, which {layer}/ "
                                      "does not use")
                    continue
                linked = folder_of.get(item)
                if linked is None or linked == layer or linked in allowed:
                    continue
                faults.append(f"{where}: {target} links {item} of {linked}/, which {layer}/ may "
                              f"not use (it may use {', '.join(sorted(allowed))})")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) > 2 or not os.path.isdir(root):
        print(__doc__.strip().split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} includes or links against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
