#!/usr/bin/env python3
"""velkid-cli --json and --csv end to end: every output validates against the schema in docs/,
the numbers are those of the listing, and the exit status tells the end of START apart."""
import csv
import io
import json
import subprocess
import sys

from cli_checks import check, finish, load_validator

cli, schema_path = sys.argv[1], sys.argv[2]
validator = load_validator(schema_path)


def run(*args):
    done = subprocess.run([cli, *args], capture_output=True, timeout=120)
    return done.returncode, done.stdout


def run_json(label, args, status, end):
    """Runs --json, validates and returns the object; `end` is None, "error" or "message"."""
    code, out = run("--json", *args)
    check(label + ": exit status", code == status, f"{code} != {status}")
    try:
        document = json.loads(out.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        check(label + ": parses as UTF-8 JSON", False, str(error))
        return None
    errors = [e.message for e in validator.iter_errors(document)]
    check(label + ": matches the schema", not errors, "; ".join(errors))
    scan = document["scan"]
    for other in ("error", "message"):
        check(f"{label}: {other} present", (other in scan) == (end == other), str(scan))
    return document


defaults = run_json("defaults", [], 0, None)
if defaults:
    scan, points = defaults["scan"], defaults["points"]
    check("defaults: figure texts",
          [scan[k] for k in "Voc Isc Pmax Vmax Imax FF Eta Roc Rsc".split()] ==
          ["0.656", "-4.999", "2.512", "0.531", "-4.731", "0.766", "5.024", "12.865", "50009.968"])
    check("defaults: 984 points", len(points) == 984, str(len(points)))
    check("defaults: first point", points[0] == {
        "V": -0.2, "I": -0.005003040000029676, "line": "-0.2     -5.00304000002968"},
        str(points[0]))
    check("defaults: the voltage near zero keeps all its digits",
          points[200]["line"] == "1.59594559789866E-16     -4.99902019168005"
          and points[200]["V"] == 1.5959455978986625e-16, str(points[200]))
    check("defaults: last voltage", points[-1]["V"] == 0.7830000000000008, str(points[-1]))
    code, listing = run("--listing", "-")
    lines = listing.decode().split("\n", 10)[10].split("\r\n")
    check("defaults: lines are the listing's", [p["line"] for p in points] == lines[:-1])
    check("defaults: voltages rise", all(a["V"] < b["V"] for a, b in zip(points, points[1:])))

    code, out = run("--csv")
    rows = list(csv.reader(io.StringIO(out.decode())))
    check("csv: exit 0", code == 0)
    check("csv: header", rows[0] == ["V", "I"], str(rows[0]))
    check("csv: the JSON's numbers, exactly",
          [(float(v), float(i)) for v, i in rows[1:]] == [(p["V"], p["I"]) for p in points])

run_json("refused values", ["0.5", "0.01", "10", "0", "1e-13", "1", "300"], 3, "message")
bad_text = run_json("text that is not a number, with broken UTF-8 and controls",
                    ["0.5", b"x\xff\"\\\x01\t", "10", "50000", "1e-13", "1", "300"], 3, "error")
if bad_text:
    check("bad text: quoted with a replacement character",
          bad_text["scan"]["error"] == "'x\ufffd\"\\\x01\t' は浮動小数点数ではありません.",
          repr(bad_text["scan"]["error"]))
    check("bad text: no points", bad_text["points"] == [])
# A value beyond the double range is refused like a text that is not a number: status 3, and
# --reference agrees that START refuses it.
beyond = run_json("value beyond the double range",
                  ["--reference", "1e400", "0.01", "10", "50000", "1e-13", "1", "300"], 3, "error")
if beyond:
    check("beyond the double range: the overflow report",
          beyond["scan"]["error"] == "浮動小数点数のオーバーフロー.", repr(beyond["scan"]["error"]))
    check("beyond the double range: every exact figure refused",
          all(beyond["exact"][k] is None
              for k in "Voc Isc Pmax Vmax Imax FF Eta Roc Rsc".split()),
          str(beyond["exact"]))
run_json("division by zero (n = 0)", ["0.5", "0.01", "10", "50000", "1e-13", "0", "300"], 1,
         "error")
overflow = run_json("exp overflow, then an invalid operation",
                    ["0.5", "0.01", "10", "50000", "1e-13", "0.001", "300"], 1, "error")
if overflow:
    check("overflow: exp report", overflow["scan"].get("exp") == "exp: OVERFLOW error")
    check("overflow: points before the error are kept", len(overflow["points"]) > 0)

# --reference adds "exact": numbers in the window's units, or null with the reason under "why".
names = "Voc Isc Pmax Vmax Imax FF Eta Roc Rsc".split()
exact = run_json("defaults with --reference", ["--reference"], 0, None)
if exact:
    values = exact["exact"]
    check("reference: no why when every figure exists", "why" not in values, str(values))
    check("reference: Voc in V", abs(values["Voc"] - 0.654961561655695) < 1e-14, str(values["Voc"]))
    check("reference: Isc in mA", abs(values["Isc"] + 4.99900019966456) < 1e-13, str(values["Isc"]))
    check("reference: Eta in %", abs(values["Eta"] - 5.02439532795198) < 1e-13, str(values["Eta"]))
    check("reference: every scan figure computed",
          values["scanState"] == {k: "computed" for k in names}, str(values["scanState"]))
    # The chord through the scan's own points (0.654 and 0.783 V) agrees with the scan's 12.865;
    # the slope at Voc, 15.19, is another quantity.
    check("reference: Roc chord like the scan's", abs(values["RocChord"] - 12.8645146126358) < 1e-11
          and abs(values["Roc"] - 15.1853330190233) < 1e-11, str(values))
    check("reference: scan and points unchanged", exact["scan"] == defaults["scan"]
          and exact["points"] == defaults["points"])
wafer = run_json("wafer with --reference",
                 ["--reference", "243", "0.04", "0.005", "50", "1e-13", "1", "300"], 1, "error")
if wafer:
    check("wafer: exact Voc beside the failed scan",
          abs(wafer["exact"]["Voc"] - 0.69084416078768) < 1e-13
          and wafer["scan"]["Voc"] == "", str(wafer["exact"]))
    # The division by zero is FF's; Voc and the Roc chord were only not found, Eta never ran.
    check("wafer: each figure's own state", wafer["exact"]["scanState"] == {
        "Voc": "not found", "Isc": "computed", "Pmax": "computed", "Vmax": "computed",
        "Imax": "computed", "FF": "error", "Eta": "not reached", "Roc": "not found",
        "Rsc": "computed"}, str(wafer["exact"]["scanState"]))
    check("wafer: no Roc chord, with the reason; the Rsc chord beside the scan's",
          wafer["exact"]["RocChord"] is None
          and wafer["exact"]["why"] == {"RocChord": "the scan drew no chord"}
          and abs(wafer["exact"]["RscChord"] - 50.0049849134474) < 1e-11, str(wafer["exact"]))
dark = run_json("no light with --reference",
                ["--reference", "0.5", "0", "10", "50000", "1e-13", "1", "300"], 0, None)
if dark:
    check("no light: power figures null with a reason",
          [dark["exact"][k] is None for k in names] == [False, False] + [True] * 5 + [False, False]
          and sorted(dark["exact"]["why"]) == sorted(["Pmax", "Vmax", "Imax", "FF", "Eta"]),
          str(dark["exact"]))
refused = run_json("refused values with --reference",
                   ["--reference", "0.5", "0.01", "10", "0", "1e-13", "1", "300"], 3, "message")
if refused:
    check("refused: every exact figure null", all(refused["exact"][k] is None for k in names)
          and set(refused["exact"]["why"]) == set(names + ["RocChord", "RscChord"])
          and set(refused["exact"]["scanState"].values()) == {"refused"}
          and refused["exact"]["why"]["RocChord"] == refused["exact"]["why"]["Roc"],
          str(refused["exact"]))
code, _ = run("--csv", "--reference")
check("--csv --reference: bad arguments exit 2", code == 2, str(code))

code, _ = run("--csv", "0.5", "0.01", "10", "-1", "1e-13", "1", "300")
check("csv refused values exit 3", code == 3, str(code))
for args in (["--json", "--csv"], ["--json", "--listing", "-"]):
    code, _ = run(*args)
    check(f"{args}: bad arguments exit 2", code == 2, str(code))
with open("/dev/full", "wb") as full:
    code = subprocess.run([cli, "--json"], stdout=full, stderr=subprocess.PIPE,
                          timeout=60).returncode
check("--json to a full disk exits 1", code == 1, str(code))

finish("json")
