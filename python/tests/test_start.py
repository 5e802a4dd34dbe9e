"""velkid.start: the window's START, checked against the golden corpus recorded from
velkid-cli batch, and its typed refusals and errors."""

import hashlib
import os
import threading

import numpy as np
import pytest

import velkid

GOLDEN = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "golden")
DEFAULTS = ("0.5", "0.01", "10", "50000", "1e-13", "1", "300")


def read_lines(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8", newline="\n") as f:
        return f.read().split("\n")[:-1]


def golden_starts():
    """(line number, seven texts, recorded answer fields) of every START of the corpus."""
    commands, answers = read_lines("commands.tsv"), read_lines("answers.tsv")
    return [(k + 1, c.split("\t")[1:8], answers[k].split("\t"))
            for k, c in enumerate(commands) if c.startswith("start\t")]


def test_session_replays_golden_corpus(tmp_path):
    # The corpus's commands one after another in one session, as velkid-cli batch ran them: the
    # answers' nine texts and point counts, and the saved listings, as recorded.
    commands, answers = read_lines("commands.tsv"), read_lines("answers.tsv")
    listings = dict(reversed(line.split("  ", 1)) for line in read_lines("listings.sha256"))
    session = velkid.Session()
    saves, shown = 0, (0, 0)
    for k, (command, answer) in enumerate(zip(commands, answers)):
        fields, recorded = command.split("\t"), answer.split("\t")
        where = f"commands.tsv line {k + 1}: {command!r}"
        if fields[0] == "start":
            run = session.start(*fields[1:8])
            assert [run.texts[f] for f in velkid.FIGURES] == recorded[1:10], where
            # A text START could not read leaves the earlier curve and listing on show.
            if run.parameters_read:
                shown = (len(run.V), len(run.lines))
            assert shown == (int(recorded[10]), int(recorded[11])), where
            assert run.listing.count("\r\n") == shown[1], where
        elif fields[0] == "clear":
            session.clear()
            shown = (0, 0)
        elif fields[0] == "save":
            session.save(tmp_path / fields[1])
            digest = hashlib.sha256((tmp_path / fields[1]).read_bytes()).hexdigest()
            assert digest == listings[fields[1]], where
            saves += 1
    assert saves > 100


# A name the save refuses raises OSError with the window's report; nothing is written.
@pytest.mark.parametrize("name", [os.path.join("no such folder", "listing.txt"), b"\xff\xfe.txt",
                                  "a.txt\0b"], ids=["missing folder", "not utf-8", "NUL"])
def test_save_failure_raises_with_report(tmp_path, name):
    session = velkid.Session()
    session.start(*DEFAULTS)
    with pytest.raises(OSError, match="txt"):
        session.save(os.path.join(os.fsencode(tmp_path), os.fsencode(name)))
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("name", ["listing.txt", "リスト.txt"], ids=["ascii", "utf-8"])
def test_save_writes_the_named_file(tmp_path, name):
    session = velkid.Session()
    run = session.start(*DEFAULTS)
    session.save(tmp_path / name)
    assert (tmp_path / name).read_bytes() == run.listing.encode("ascii")
    assert os.listdir(tmp_path) == [name]


def test_start_result_carries_figures_points_and_listing():
    run = velkid.start(0.5, 0.01, 10, 50000, 1e-13, 1, 300)
    assert run.completed and run.refusal is None and run.error is None and run.message is None
    assert run.texts["Voc"] == "0.656" and run.texts["Rsc"] == "50009.968"
    assert run.values["FF"] == pytest.approx(0.766, abs=5e-4)
    assert run.V.dtype == np.float64 and run.V.shape == run.I.shape == run.plot_mA.shape
    assert np.all(np.diff(run.V) > 0)
    assert run.listing.split("\r\n")[:len(run.lines)] == list(run.lines)
    # A number is read as the text repr() writes: the same START as typing it.
    assert velkid.start(*DEFAULTS).texts == run.texts
    with pytest.raises(AttributeError):
        run.texts = {}
    with pytest.raises(ValueError):
        run.V[0] = 1.0


@pytest.mark.parametrize("texts, kind, parameter", [
    (("0.5", "abc", "10", "50000", "1e-13", "1", "300"), "not_a_number", "Jph"),
    (("0.5", "0.01", "10", "50000", "1e-13", "1", "1e400"), "beyond_double", "T"),
    (("0.5", "0.01", "10", "-1", "1e-13", "1", "300"), "out_of_range", "Rsh"),
    (("0.5", "0.01", "-1", "50000", "1e-13", "1", "300"), "out_of_range", "Rs"),
    ((0, 0.01, 10, 50000, 1e-13, 1, 300), "out_of_range", "S"),
], ids=["text", "beyond double", "shunt", "series", "area"])
def test_start_reports_refusal_as_value(texts, kind, parameter):
    run = velkid.start(*texts)
    assert not run.completed and run.error is None
    assert run.refusal["kind"] == kind and run.refusal["parameter"] == parameter
    assert run.message  # the box the window shows
    assert len(run.V) == 0


def test_start_reports_computation_error_as_value():
    # The corpus's exp overflow cell: START stops with an error, the points so far kept.
    for line, texts, answer in golden_starts():
        if any("OVERFLOW" in field for field in answer[12:]):
            run = velkid.start(*texts)
            assert run.error is not None or run.exp_overflow_reports > 0, texts
            return
    pytest.fail("the corpus has no exp overflow START")


def test_literal_scan_answers_as_fast_scan():
    fast = velkid.start(*DEFAULTS)
    literal = velkid.start(*DEFAULTS, literal=True)
    assert literal.texts == fast.texts and literal.listing == fast.listing


@pytest.mark.parametrize("arguments, error", [
    ((None, 0.01, 10, 50000, 1e-13, 1, 300), TypeError),
    ((True, 0.01, 10, 50000, 1e-13, 1, 300), TypeError),
    ((0.5, [0.01], 10, 50000, 1e-13, 1, 300), TypeError),
    ((0.5, 0.01, float("nan"), 50000, 1e-13, 1, 300), ValueError),
    ((0.5, 0.01, 10, float("inf"), 1e-13, 1, 300), ValueError),
    ((0.5, 0.01, 10, 50000, "1e-13\udcff", 1, 300), ValueError),
], ids=["None", "bool", "list", "NaN", "inf", "lone surrogate"])
def test_start_rejects_bad_arguments(arguments, error):
    with pytest.raises(error, match=r"^(S|Jph|Rs|Rsh|Jo|n|T) must"):
        velkid.start(*arguments)


def test_start_rejects_non_bool_literal():
    with pytest.raises(TypeError, match="literal"):
        velkid.start(*DEFAULTS, literal="yes")


def test_starts_on_two_threads_answer_as_alone():
    cells = [texts for _, texts, _ in golden_starts()[:40]]
    alone = [velkid.start(*t).listing for t in cells]
    results = [None, None]

    def run(slot):
        results[slot] = [velkid.start(*t).listing for t in cells]

    threads = [threading.Thread(target=run, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [alone, alone]
