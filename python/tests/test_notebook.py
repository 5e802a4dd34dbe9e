"""The example notebook of docs/ runs from top to bottom with Debian's nbclient, and shows its
table, its figure and the fit."""

import os
from pathlib import Path

import pytest

import velkid

nbformat = pytest.importorskip("nbformat")
nbclient = pytest.importorskip("nbclient")
pytest.importorskip("ipykernel")
pytest.importorskip("matplotlib")

NOTEBOOK = Path(__file__).resolve().parents[2] / "docs" / "python-example.ipynb"


def test_example_notebook_runs_and_shows_its_results(tmp_path, monkeypatch):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel imports the velkid under test, from the folder it came from.
    package_parent = str(Path(velkid.__file__).resolve().parent.parent)
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        [package_parent] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]))
    client = nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()
    outputs = [o for cell in notebook.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    assert outputs[0]["text"].strip() == velkid.__version__
    html = [o["data"]["text/html"] for o in outputs if "text/html" in o.get("data", {})]
    # The DataFrame of singlediode, the fit's own table.
    assert any("p_mp" in h and "1000 W/m2" in h for h in html)
    assert any(h.startswith("<table><caption>SingleDiodeFit") for h in html)
    assert any("image/png" in o.get("data", {}) for o in outputs)
    assert (tmp_path / "python-notebook-curves.png").stat().st_size > 10_000
    if os.environ.get("VELKID_NOTEBOOK_OUT"):
        nbformat.write(notebook, os.environ["VELKID_NOTEBOOK_OUT"])
