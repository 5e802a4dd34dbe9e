#!/usr/bin/python3
"""Every test of the build carries a layer label and a kind label of README.md's list, and no
label outside it, so that `ctest -L LABEL` selects what the label says.

  labels_test.py CTEST BUILD_FOLDER
"""
import json
import subprocess
import sys

LAYERS = {"model", "data", "fit", "output", "chart", "session", "cli", "app", "python",
          "scripts"}
KINDS = {"unit", "differential", "golden", "hostile", "end-to-end", "memory", "window", "fuzz",
         "layers", "lint"}

ctest, build = sys.argv[1:3]
listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], check=True,
                         capture_output=True, text=True).stdout
faults = []
tests = json.loads(listing)["tests"]
for test in tests:
    labels = set()
    for item in test.get("properties", []):
        if item["name"] == "LABELS":
            labels = set(item["value"])
    if not labels & LAYERS:
        faults.append(f"{test['name']}: no layer label ({' '.join(sorted(labels))})")
    if not labels & KINDS:
        faults.append(f"{test['name']}: no kind label ({' '.join(sorted(labels))})")
    for label in sorted(labels - LAYERS - KINDS):
        faults.append(f"{test['name']}: label {label} is not in README.md's list")
for fault in faults:
    print(fault)
print(f"labels: {len(tests)} tests, {len(faults)} faults")
sys.exit(1 if faults or not tests else 0)
