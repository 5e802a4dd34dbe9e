#!/usr/bin/env python3
"""velkid-cli --json (with and without --reference) on a generated table of parameter sets, from
the window's defaults to the ends of the double range, each output validated against the schema
in docs/. The table is drawn with a fixed seed; every family's count and result is printed.

    json_schema_table_test.py VELKID-CLI SCHEMA [SEED]
"""
import json
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import jsonschema

cli, schema_path = sys.argv[1], sys.argv[2]
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20270101
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
rng = random.Random(seed)
DEFAULTS = ["0.5", "0.01", "10", "50000", "1e-13", "1", "300"]
NAMES = "Voc Isc Pmax Vmax Imax FF Eta Roc Rsc".split()


def text(value):
    return repr(value) if isinstance(value, float) else str(value)


def log_uniform(low, high, signed=False):
    value = 10.0 ** rng.uniform(low, high)
    return -value if signed and rng.random() < 0.3 else value


def around_defaults():
    """Each parameter scaled by up to 10^3 either way: cells that could be real."""
    return [text(float(d) * 10.0 ** rng.uniform(-3, 3)) for d in DEFAULTS]


def every_magnitude():
    """Each parameter of any magnitude of the double range, a few negative."""
    return [text(log_uniform(-307, 308, signed=True)) for _ in DEFAULTS]


def realistic_wafers():
    """Cells of 1 to 250 cm^2 with low series and shunt resistances (the errors and refusals of
    the wafers' flat curves)."""
    return [text(rng.uniform(1, 250)), text(rng.uniform(0.01, 0.05)),
            text(log_uniform(-4, 0)), text(log_uniform(0, 3)), text(log_uniform(-15, -9)),
            text(rng.uniform(1, 2)), text(rng.uniform(250, 350))]


# One parameter at an edge value, the others the defaults: zero of both signs, the smallest
# normal and subnormal doubles, the largest, negative values, and texts that are no number.
EDGES = ["0", "-0", "2.2250738585072014e-308", "4.9e-324", "1.7976931348623157e308", "1e308",
         "-1e-13", "-1", "1e-300", "1e300", "1e400", "abc", ""]
edge_sets = []
for slot in range(7):
    for edge in EDGES:
        params = list(DEFAULTS)
        params[slot] = edge
        edge_sets.append(params)

families = [
    ("one parameter at an edge value", edge_sets),
    ("around the defaults (x 10^-3 to 10^3)", [around_defaults() for _ in range(100)]),
    ("every magnitude, some negative", [every_magnitude() for _ in range(200)]),
    ("wafers: large area, low resistances", [realistic_wafers() for _ in range(60)]),
]


def validate(params, reference):
    args = [cli, "--json"] + (["--reference"] if reference else []) + ["--"] + params
    done = subprocess.run(args, capture_output=True, timeout=120)
    if done.returncode not in (0, 1, 3):
        return f"exit status {done.returncode}: {done.stderr[:200]!r}", None
    try:
        document = json.loads(done.stdout.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return f"not JSON: {error}", None
    errors = [e.message for e in validator.iter_errors(document)]
    return ("; ".join(errors)[:300] if errors else None), document


failures = []
kinds = {}
print(f"seed {seed}")
print(f"{'family':42} {'sets':>5} {'runs':>5} {'pass':>5}  texts seen in the figures")
with ThreadPoolExecutor(max_workers=4) as pool:
    for family, sets in families:
        jobs = [(params, reference) for params in sets for reference in (False, True)]
        results = list(pool.map(lambda job: validate(*job), jobs))
        passed = 0
        seen = set()
        for (params, reference), (problem, document) in zip(jobs, results):
            if problem:
                flag = " --reference" if reference else ""
                failures.append(f"{family}: {' '.join(params)}{flag}: {problem}")
                continue
            passed += 1
            for name in NAMES:
                figure = document["scan"][name]
                seen.add("empty" if figure == "" else "exponent" if "E" in figure else
                         figure if figure in ("NAN", "INF", "-INF", "-0") else "plain")
            if reference:
                for name in NAMES:
                    if document["exact"][name] is None:
                        seen.add("null exact")
        print(f"{family:42} {len(sets):5} {len(jobs):5} {passed:5}  {', '.join(sorted(seen))}")

# The schema itself must refuse what the program must never write: a null exact figure without
# its reason, an exponent without digits, a figure text that is no number.
document = validate(["0.5", "0", "10", "50000", "1e-13", "1", "300"], True)[1]
if document is None or "why" not in document["exact"]:
    failures.append("no light with --reference: no null exact figure to take the reason from")
else:
    name = sorted(document["exact"]["why"])[0]
    broken = json.loads(json.dumps(document))
    del broken["exact"]["why"][name]
    if not broken["exact"]["why"]:
        del broken["exact"]["why"]
    if validator.is_valid(broken):
        failures.append(f"the schema takes a null {name} without its reason")
    broken = json.loads(json.dumps(document))
    broken["exact"]["why"]["Voc"] = "a reason for a figure that exists"
    if validator.is_valid(broken):
        failures.append("the schema takes a reason for a figure that exists")
    for figure in ("1E", "E5", "1.5e3", "abc", "--1", "1..2", "0x10", "Infinity"):
        broken = json.loads(json.dumps(document))
        broken["scan"]["Voc"] = figure
        if validator.is_valid(broken):
            failures.append(f"the schema takes the figure text {figure!r}")

for failure in failures[:40]:
    print("FAIL:", failure)
outcome = "all outputs valid" if not failures else f"{len(failures)} failures"
print(f"json schema table: {outcome}")
sys.exit(1 if failures else 0)
