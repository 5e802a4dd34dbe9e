#!/usr/bin/env bash
# Records the golden corpus's expected output (tests/golden/answers.tsv, listings.sha256) from a
# velkid-cli: ONLY for a deliberate, reviewed change of the output. The golden test
# (ctest -L golden) exists to catch changes nobody meant; regenerating to make it pass defeats
# it. After running, read `git diff tests/golden/` and name the change in the commit message.
# Run on an unchanged tree, it must leave tests/golden/ exactly as it was.
#
#   scripts/golden-corpus.sh [VELKID_CLI]     (build/cli/velkid-cli by default)
#
# The commands themselves (tests/golden/commands.tsv) are not rewritten here; to change the
# corpus, edit and run tests/golden/make_commands.py, then this script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-${VELKID_BUILD_DIR:-$root/build}/cli/velkid-cli}"
/usr/bin/python3 "$root/tests/golden/golden_test.py" "$cli" --regenerate
git -C "$root" diff --stat -- tests/golden/
