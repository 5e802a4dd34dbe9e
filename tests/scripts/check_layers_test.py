#!/usr/bin/python3
"""scripts/check-layers.py on a copy of the tree: the copy as it is passes, and each include or
CMake link planted against the layers fails with its file, line and what it broke."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")

# (file, planted line, a part of the fault's text); every one must fail the check.
WRONG = [
    ("model/figures.cpp", '#include "output/number_text.h"', "in output/, which model/ may not"),
    ("model/scan/sweep.cpp", '#include "../../output/listing.h"',
     "in output/, which model/ may not"),
    ("data/measured_curve.cpp", '#include "fit/fit.h"', "in fit/, which data/ may not"),
    ("fit/fit.cpp", '#include "output/fit_report.h"', "in output/, which fit/ may not"),
    ("output/listing.cpp", '#include "session/session.h"', "in session/, which output/ may not"),
    ("output/json.cpp", "#include <QString>", "<QString> is Qt"),
    ("session/session.cpp", "#include <QtGui/QImage>", "<QtGui/QImage> is Qt"),
    ("session/session.cpp", '#include "chart/chart_image.h"', "in chart/, which session/ may"),
    ("chart/chart_image.cpp", '#include "session/session.h"', "in session/, which chart/ may"),
    ("cli/main.cpp", '#include "app/form1.h"', "in app/, which cli/ may not"),
    ("cli/main.cpp", '#include "chart/chart_image.h"', "in chart/, which cli/ may not"),
    ("cli/batch.cpp", "#include <QByteArray>", "<QByteArray> is Qt"),
    ("app/form1.cpp", '#include "cli/batch.h"', "in cli/, which app/ may not"),
    ("app/form1.cpp", '#include "tools/no_tool.h"', '"tools/no_tool.h" is no file'),
    ("python/velkid_module.cpp", '#include "app/form1.h"', "in app/, which python/ may not"),
    ("model/figures.cpp", '#include "model/no_such_header.h"', "is no file of the tree"),
    ("app/form1.cpp", '#include "model/exact/exact_solution.h"',
     "the exact model, which app/ leaves to the session"),
    ("cli/main.cpp", '#include "../model/exact/exact_chord.h"',
     "the exact model, which cli/ leaves to the session"),
    # Links of the CMake targets.
    ("model/CMakeLists.txt", "target_link_libraries(velkid_model PUBLIC velkid_output)",
     "velkid_model links velkid_output of output/, which model/ may not"),
    ("session/CMakeLists.txt", "target_link_libraries(velkid_session PUBLIC\n  velkid_plot)",
     "velkid_session links velkid_plot of chart/, which session/ may not"),
    ("output/CMakeLists.txt", "target_link_libraries(velkid_output PRIVATE Qt6::Core)",
     "velkid_output links Qt6::Core, Qt"),
    ("cli/CMakeLists.txt", "target_link_libraries(velkid-cli PRIVATE velkid_chart)",
     "velkid-cli links velkid_chart of chart/, which cli/ may not"),
    ("cli/CMakeLists.txt", "target_link_libraries(velkid_batch PUBLIC velkid_window)",
     "velkid_batch links velkid_window of app/, which cli/ may not"),
]


def copy_sources(destination):
    found = importlib.util.spec_from_file_location("check_layers", CHECK)
    check_layers = importlib.util.module_from_spec(found)
    found.loader.exec_module(check_layers)
    for name in check_layers.tracked_files(ROOT):
        if name.split("/", 1)[0] in ("docs", "scripts") or not os.path.isfile(
                os.path.join(ROOT, name)):
            continue
        os.makedirs(os.path.join(destination, os.path.dirname(name)), exist_ok=True)
        shutil.copyfile(os.path.join(ROOT, name), os.path.join(destination, name))


def run_check(tree):
    return subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="velkid-layers-")
        cls.clean = os.path.join(cls.folder.name, "clean")
        copy_sources(cls.clean)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_tree_as_it_is_passes(self):
        result = run_check(self.clean)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_allowed_includes_pass(self):
        # Includes each layer may make, planted where they are not made yet.
        allowed = [("fit/fit.cpp", '#include "data/measured_curve.h"'),
                   ("output/listing.cpp", '#include "fit/fit.h"'),
                   ("cli/plot_program.cpp", '#include "chart/chart_svg.h"'),
                   ("app/form1.cpp", "#include <QWidget>"),
                   ("tests/model/figures_test.cpp", '#include "app/form1.h"'),
                   ("bench/scan_bench.cpp", "#include <QString>"),
                   ("fit/CMakeLists.txt", "target_link_libraries(velkid_fit PUBLIC velkid_data)"),
                   ("cli/CMakeLists.txt", "target_link_libraries(velkid-plot PRIVATE Qt6::Gui)")]
        for path, line in allowed:
            with self.subTest(path=path, line=line):
                result = run_check(self.planted(path, line))
                self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_each_wrong_include_fails(self):
        for path, line, fault in WRONG:
            with self.subTest(path=path, line=line):
                result = run_check(self.planted(path, line))
                self.assertEqual(result.returncode, 1, result.stdout)
                faults = result.stdout.splitlines()
                self.assertEqual(len(faults), 1, result.stdout)
                self.assertTrue(faults[0].startswith(f"{path}:1: "), faults[0])
                self.assertIn(fault, faults[0])

    def planted(self, path, line):
        """A copy of the clean tree with LINE put at the top of PATH."""
        tree = tempfile.mkdtemp(dir=self.folder.name)
        shutil.copytree(self.clean, tree, dirs_exist_ok=True)
        target = os.path.join(tree, path)
        with open(target, encoding="utf-8") as stream:
            text = stream.read()
        with open(target, "w", encoding="utf-8") as stream:
            stream.write(line + "\n" + text)
        return tree


if __name__ == "__main__":
    unittest.main()
