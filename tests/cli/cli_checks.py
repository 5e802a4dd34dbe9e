"""What the end-to-end tests of velkid-cli share: a schema's validator and the checks' failures."""
import json
import sys

import jsonschema


def load_validator(schema_path):
    """The Draft 2020-12 validator of the schema file, itself checked first."""
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


failures = []


def check(label, condition, detail=""):
    if not condition:
        failures.append(f"{label} {detail}")


def finish(name):
    """Prints the failures and ends the test: status 1 when any check failed."""
    for failure in failures:
        print("FAIL:", failure)
    outcome = "all checks passed" if not failures else f"{len(failures)} checks failed"
    print(f"{name}: {outcome}")
    sys.exit(1 if failures else 0)
