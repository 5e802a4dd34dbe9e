#!/usr/bin/env python3
"""velkid-cli fit end to end: curves that velkid-cli itself writes (--csv and the saved listing)
fitted back to their parameters, the file turned to mA and to the generator convention, standard
input, every --json output against the schema in docs/, and the exit statuses 0, 1, 2 and 3."""
import json
import os
import subprocess
import sys
import tempfile

from cli_checks import check, finish, load_validator

cli, schema_path = sys.argv[1], sys.argv[2]
validator = load_validator(schema_path)


def run(args, stdin=b""):
    done = subprocess.run([cli, *args], input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", errors="replace")


def run_json(label, args, status, stdin=b""):
    code, out, err = run(["fit", "--json", *args], stdin)
    check(label + ": exit status", code == status, f"{code} != {status}: {err}")
    try:
        document = json.loads(out.decode("utf-8", errors="strict"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        check(label + ": parses as UTF-8 JSON", False, str(error))
        return {}
    errors = [e.message for e in validator.iter_errors(document)]
    check(label + ": matches the schema", not errors, "; ".join(errors))
    return document


def near(label, document, truth, tolerance):
    fit = document.get("fit", {})
    for name, value in truth.items():
        got = fit.get(name)
        check(f"{label}: {name}", got is not None and abs(got - value) <= tolerance * abs(value),
              f"{got} != {value}")


cell = ["1", "0.03", "0.5", "1000", "1e-12", "1.3", "300"]
truth = {"Jph": 0.03, "Rs": 0.5, "Rsh": 1000, "Jo": 1e-12, "n": 1.3}
code, csv_text, _ = run(["--csv", *cell])
check("--csv of the cell", code == 0)
rows = csv_text.decode().split("\n")[1:]
points = [tuple(float(x) for x in row.split(",")) for row in rows if row]

with tempfile.TemporaryDirectory() as work:
    def write(name, text):
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return path

    # The points are START's, found to its scan's tolerance, not the exact model's: the
    # parameters come back to 1e-4.
    csv_path = write("iv.csv", csv_text.decode())
    document = run_json("--csv output", ["--area", "1", csv_path], 0)
    near("--csv output", document, truth, 1e-4)
    check("--csv output: load convention", document.get("convention") == "load")
    check("--csv output: every point", document.get("points") == len(points))

    # The saved listing holds the same points, the current in mA.
    listing_path = os.path.join(work, "listing.txt")
    run(["--listing", listing_path, *cell])
    near("listing", run_json("listing", ["--area", "1", listing_path], 0), truth, 1e-4)

    # Millivolts and milliamperes in the generator convention, tab-separated, on standard input.
    generator = "Voltage (mV)\tCurrent (mA)\n" + "".join(
        f"{v * 1e3!r}\t{-i * 1e3!r}\n" for v, i in points)
    document = run_json("generator in mV and mA", ["--area", "1", "-"], 0, generator.encode())
    near("generator in mV and mA", document, truth, 1e-4)
    check("generator detected", document.get("convention") == "generator")

    # Held parameters keep their value and have no uncertainty.
    document = run_json("held n", ["--area", "1", "--fix", "n=1.3", csv_path], 0)
    check("held n: value", document.get("fit", {}).get("n") == 1.3)
    check("held n: no standard error", document.get("stderr", {}).get("n") == 0)
    check("held n: interval", document.get("ci95", {}).get("n") == [1.3, 1.3])

    # The human table.
    code, out, _ = run(["fit", "--area", "1", csv_path])
    check("table: exit status", code == 0)
    check("table: parameters and figures", b"95 % interval" in out and b"measured" in out)

    # A fit that fails (the curve stops before the diode shows): status 1 and the error.
    short = write("short.csv", "V,I\n" + "".join(f"{v!r},{i!r}\n" for v, i in points if v < 0.15))
    document = run_json("curve short of open circuit", ["--area", "1", short], 1)
    check("failed fit: error", "error" in document and "fit" not in document, str(document))

    # Unreadable data: status 3, the file and line named.
    bad = write("bad.csv", "V,I\n0,-0.03\n0.3,nan\n")
    document = run_json("NaN in the file", [bad], 3)
    check("unreadable: file and line", document.get("error", "").startswith(bad + ":3: "),
          str(document))
    few = write("few.csv", "V,I\n0,-0.03\n0.3,-0.029\n0.5,-0.02\n0.6,0.001\n")
    document = run_json("five points", [few], 3)
    check("five points: too few", document.get("error") == few + ": 4 points where at least 6 are "
          "needed", str(document))
    document = run_json("five points, two held", ["--fix", "n=1.3", "--fix", "Rsh=1000", few], 0)
    code, _, err = run(["fit", os.path.join(work, "missing.csv")])
    check("missing file: exit status", code == 3, str(code))
    check("missing file: message", "missing.csv: cannot be opened" in err, err)

    # Bad arguments: status 2.
    # A held value out of its range is a usage error found before the data are read: the
    # missing file is never looked at.
    missing = os.path.join(work, "missing.csv")
    for args in (["--fix", "Rq=1", csv_path], ["--area", "0", csv_path], ["--fix"], [],
                 ["--convention", "sideways", csv_path], ["--json", "--csv", csv_path],
                 ["--fix", "Rs=-1", missing], ["--fix", "Rsh=0", missing],
                 ["--fix", "Jo=0", missing], ["--fix", "n=0", missing],
                 ["--fix", "n=+-1", missing]):
        code, _, err = run(["fit", *args])
        check(f"usage {args}: exit status", code == 2, f"{code} {err}")
    code, _, err = run(["fit", "--fix", "Rs=0", "--fix", "Jph=-0.01", missing])
    check("Rs = 0 and a negative Jph are values the fit takes", code == 3, f"{code} {err}")

    # Joint fits: the same sweep twice is one data set of twice the points; two light levels
    # share the diode and get their own Jph.
    document = run_json("--joint", ["--joint", "--area", "1", csv_path, csv_path], 0)
    check("--joint: two curves", document.get("curves") == 2, str(document.get("curves")))
    check("--joint: every point", document.get("points") == 2 * len(points))
    near("--joint", document, truth, 1e-4)
    dim_args = list(cell)
    dim_args[dim_args.index("0.03")] = "0.01"
    code, dim_text, _ = run(["--csv", *dim_args])
    dim_path = write("dim.csv", dim_text.decode())
    document = run_json("--joint-light", ["--joint-light", "--area", "1", csv_path, dim_path], 0)
    per_curve = [c.get("fit") for c in document.get("jph_per_curve", [])]
    check("--joint-light: a Jph for each curve", len(per_curve) == 2 and
          abs(per_curve[0] - 0.03) < 1e-6 and abs(per_curve[1] - 0.01) < 1e-6, str(per_curve))
    near("--joint-light", document, {k: v for k, v in truth.items() if k != "Jph"}, 1e-4)
    code, out, err = run(["fit", "--joint-light", "--area", "1", csv_path, dim_path])
    check("--joint-light table: a row for each Jph", code == 0 and b"Jph[1]" in out and
          b"Jph[2]" in out, out.decode())
    # --residuals: a last member with a point for each point of each file, measured minus
    # model; the report before it as without the option.
    code, plain, _ = run(["fit", "--json", "--joint-light", "--area", "1", csv_path, dim_path])
    document = run_json("--residuals", ["--residuals", "--joint-light", "--area", "1", csv_path,
                                        dim_path], 0)
    residuals = document.get("residuals", [])
    dim_points = len([row for row in dim_text.decode().split("\n")[1:] if row])
    check("--residuals: the curves in order, every point",
          [r["curve"] for r in residuals] == [1] * len(points) + [2] * dim_points,
          str(len(residuals)))
    check("--residuals: measured minus model",
          all(r["residual"] == r["I"] - r["model"] for r in residuals))
    check("--residuals: the report as without it",
          json.loads(plain) == {k: v for k, v in document.items() if k != "residuals"})
    for args in (["--residuals", csv_path], ["--json", "--residuals", csv_path, dim_path]):
        code, _, err = run(["fit", *args])
        check(f"usage {args}: exit status", code == 2, f"{code} {err}")
    for args in (["--joint", csv_path], ["--joint", "--csv", csv_path, csv_path]):
        code, _, err = run(["fit", *args])
        check(f"usage {args}: exit status", code == 2, f"{code} {err}")

    # A current density is multiplied by --area: J in A/cm^2 over 2 cm^2 is the same current,
    # so Jph comes back halved.
    density = write("density.csv", "V,J [A/cm2]\n" + "".join(
        f"{v!r},{i / 2!r}\n" for v, i in points))
    near("J over 2 cm^2", run_json("J over 2 cm^2", ["--area", "2", density], 0),
         {"Jph": 0.015, "Rs": 0.5, "Rsh": 1000, "Jo": 0.5e-12, "n": 1.3}, 1e-4)

    # Several files: each fitted on its own, one row per file in the files' order, a bad file's
    # reason in its row, the exit status the worst of them.
    batch = [csv_path, bad, listing_path]
    code, out, err = run(["fit", "--json", "--area", "1", *batch])
    check("batch --json: exit status", code == 3, f"{code} {err}")
    lines = out.decode().splitlines()
    check("batch --json: one line per file", len(lines) == 3, out.decode())
    documents = [json.loads(line) for line in lines]
    for document in documents:
        errors = [e.message for e in validator.iter_errors(document)]
        check(f"batch --json {document.get('file')}: matches the schema", not errors,
              "; ".join(errors))
    check("batch --json: files in order", [d.get("file") for d in documents] == batch)
    near("batch --json first", documents[0], truth, 1e-4)
    near("batch --json listing", documents[2], truth, 1e-4)
    check("batch --json: the bad file's reason", documents[1].get("error", "").startswith(
        bad + ":3: "), str(documents[1]))
    code, out, _ = run(["fit", "--area", "1", csv_path, listing_path])
    rows = out.decode().splitlines()
    check("batch table: all fitted", code == 0 and len(rows) == 3 and
          all(r.startswith("fitted") for r in rows[1:]), out.decode())
    code, out, _ = run(["fit", "--csv", "--area", "1", csv_path, short])
    rows = out.decode().splitlines()
    check("batch --csv: a failed fit", code == 1 and len(rows) == 3 and
          rows[0].startswith("file,status,Jph") and ",failed," in rows[2], out.decode())
    with open("/dev/full", "wb") as full:
        code = subprocess.run([cli, "fit", "--area", "1", csv_path, csv_path], stdout=full,
                              stderr=subprocess.DEVNULL, timeout=60).returncode
    check("batch to a full standard output: exit status", code == 1, str(code))

    # A full standard output is an error, not a silent success.
    with open("/dev/full", "wb") as full:
        code = subprocess.run([cli, "fit", "--area", "1", csv_path], stdout=full,
                              stderr=subprocess.DEVNULL, timeout=60).returncode
    check("full standard output: exit status", code == 1, str(code))

finish("fit")
