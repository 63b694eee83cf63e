"""doc/notebook.ipynb executed headless, as Jupyter would run it: nbclient starts an ipykernel,
every cell runs, none may end in an error, and the outputs of the cells tagged check-* are
the engine's own answers, computed here; each picture cell shows one PNG.

Run with a Python that has nbclient, ipykernel and matplotlib and loads the package's
extension: PYTHONPATH=<build>/python, which the kernel inherits.  Without them it says so and
exits 77, which CTest counts as skipped."""

import base64
import pathlib
import re
import sys
import unittest

try:
    import nbclient
    import nbformat
except ImportError:
    nbclient = None

import contfrac

NOTEBOOK = pathlib.Path(__file__).resolve().parents[2] / "doc" / "notebook.ipynb"


def the_engine():
    """What each tagged cell must show, from the engine in this process: (mime, value)."""
    big = contfrac.pell(1000003)
    survey = contfrac.survey(2, 10**5)
    return {
        "check-sqrt": [("text/plain", repr(contfrac.sqrt(61))),
                       ("text/latex", contfrac.sqrt(61)._repr_latex_())],
        "check-pell": [("text/html", contfrac.pell(61, solutions=3)._repr_html_())],
        "check-steps": [("text/html", contfrac.steps(13)._repr_html_())],
        "check-regulator": [("text/plain", repr(contfrac.regulator(1000003)))],
        "check-big": [("text/html", big._repr_html_())],
        "check-real": [("text/plain", repr(contfrac.real("zeta(3)", terms=20)))],
        "check-expansion": [("text/plain", repr((contfrac.expansion("exp(1)")[1000],
                                                 contfrac.expansion("exp(1)")[:12])))],
        "check-convergents": [("text/html",
                               contfrac.display.convergents_table("pi", 10)._repr_html_())],
        "check-best": [("text/html", contfrac.best_approximations("pi", 40000)._repr_html_())],
        "check-approx": [("text/plain", repr((contfrac.approx("pi", 1000),
                                              contfrac.approx("sqrt(2)", 10**6))))],
        "check-k": [("text/html", contfrac.pell(13, -3, solutions=4)._repr_html_())],
        "check-k-small": [("text/plain", repr((contfrac.pell(7, 2), contfrac.pell(3, -1),
                                               contfrac.pell(2, negative=True))))],
        "check-nearest": [("text/latex", contfrac.sqrt(7, kind="nearest")._repr_latex_())],
        "check-backward": [("text/latex", contfrac.sqrt(7, kind="backward")._repr_latex_())],
        "check-kinds-value": [("text/plain", repr([contfrac.value(contfrac.sqrt(7, kind=k))
                                                   for k in contfrac.KINDS]))],
        "check-kinds-real": [("text/plain", repr((contfrac.real("pi", terms=8, kind="nearest"),
                                                  contfrac.real("pi", terms=8, kind="backward"))))],
        "check-survey": [("text/plain", repr(survey))],
        "check-records": [("text/plain", repr((survey.period_records[-3:],
                                               survey.odd_periods / survey.radicands)))],
    }


# Known answers besides: what a reader of the notebook must see in a few cells.
LITERALLY = {
    "check-pell": ("text/html", "<td><span class=\"num\">1766319049</span></td>"
                                "<td><span class=\"num\">226153980</span></td>"
                                "<td><span class=\"num\">1</span> ✓</td>"),
    "check-big": ("text/html", "(251 digits)"),
    "check-nearest": ("text/latex", r"$[3; \overline{-3, 6}]_{\text{nearest}}$"),
    "check-backward": ("text/latex", r"$[3; \overline{3, 6}]_{\text{backward}}$"),
    "check-best": ("text/html", "<td>convergent c3</td><td>2.67e-7</td><td>above</td>"),
}


class Notebook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stored = nbformat.read(NOTEBOOK, as_version=4)
        cls.executed = nbformat.read(NOTEBOOK, as_version=4)
        # Errors are collected, not raised, so that every failing cell is reported.
        client = nbclient.NotebookClient(cls.executed, timeout=600, allow_errors=True,
                                         kernel_name="python3",
                                         resources={"metadata": {"path": str(NOTEBOOK.parent)}})
        client.execute()

    def code_cells(self):
        return [c for c in self.executed.cells if c.cell_type == "code"]

    def test_no_cell_fails(self):
        errors = [f"{c.source.splitlines()[0]!r}: {o.ename}: {o.evalue}"
                  for c in self.code_cells() for o in c.outputs if o.output_type == "error"]
        self.assertEqual(errors, [])
        self.assertTrue(all(c.execution_count for c in self.code_cells()))

    def test_stored_without_outputs(self):
        # Outputs are made by running it; stored ones would go stale and bloat the tree.
        for c in self.stored.cells:
            if c.cell_type == "code":
                self.assertEqual((c.outputs, c.execution_count), ([], None), c.source)

    def test_outputs_are_the_engines(self):
        expected = the_engine()
        seen = set()
        for c in self.code_cells():
            for tag in c.metadata.get("tags", []):
                if tag not in expected:
                    continue
                seen.add(tag)
                results = [o for o in c.outputs if o.output_type == "execute_result"]
                with self.subTest(tag=tag):
                    self.assertEqual(len(results), 1)
                    for mime, value in expected[tag]:
                        shown = results[0].data.get(mime, "")
                        if mime == "text/plain":
                            # IPython's pretty printer breaks long reprs across lines.
                            shown, value = re.sub(r"\s+", "", shown), re.sub(r"\s+", "", value)
                        self.assertEqual(shown, value, mime)
        self.assertEqual(seen, set(expected))

    def test_known_answers(self):
        for c in self.code_cells():
            for tag in c.metadata.get("tags", []):
                if tag in LITERALLY:
                    mime, text = LITERALLY[tag]
                    shown = [o.data.get(mime, "") for o in c.outputs if "data" in o]
                    with self.subTest(tag=tag):
                        self.assertIn(text, "".join(shown))

    def test_each_picture_shows_one_png(self):
        pictures = [c for c in self.code_cells() if "picture" in c.metadata.get("tags", [])]
        self.assertEqual(len(pictures), 7)
        for c in pictures:
            with self.subTest(cell=c.source.splitlines()[0]):
                pngs = [o.data["image/png"] for o in c.outputs if "image/png" in o.get("data", {})]
                self.assertEqual(len(pngs), 1)
                self.assertEqual(base64.b64decode(pngs[0])[:8], b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    if nbclient is None:
        print("nbclient is not installed for", sys.executable, "- skipped")
        sys.exit(77)
    print("nbclient", nbclient.__version__, "under", sys.executable)
    unittest.main()
