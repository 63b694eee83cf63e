"""contfrac worksheet --latex: a whole document, its braces, environments and math balanced,
compiled by latexmk or pdflatex where either is installed into a PDF of two pages at least
(the sheet, then the answers on a page of their own).

Usage: worksheet_latex.py CONTFRAC"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

FAULTS = []


def check(ok, what):
    if not ok:
        FAULTS.append(what)
        print(f"FAIL: {what}")


def balanced(tex, name):
    """Braces nest, every \\begin{X} meets its \\end{X}, and $ comes in pairs."""
    depth, stack = 0, []
    for c in re.sub(r"\\[{}$\\]", "", tex):
        depth += {"{": 1, "}": -1}.get(c, 0)
        check(depth >= 0, f"{name}: a '}}' with no '{{'")
        if depth < 0:
            return
    check(depth == 0, f"{name}: {depth} braces left open")
    for kind, env in re.findall(r"\\(begin|end)\{([^}]*)\}", tex):
        if kind == "begin":
            stack.append(env)
        else:
            check(stack and stack.pop() == env, f"{name}: \\end{{{env}}} closes nothing open")
    check(not stack, f"{name}: left open {stack}")
    check(tex.count("$") % 2 == 0, f"{name}: an odd number of $")
    check(tex.startswith("\\documentclass") and tex.rstrip().endswith("\\end{document}"),
          f"{name}: not a whole document")


def main():
    contfrac = sys.argv[1]
    compiler = shutil.which("latexmk") or shutil.which("pdflatex")
    sheets = [
        ("easy", "1"),
        ("medium", "77"),
        ("hard", "18446744073709551615"),
    ]
    for difficulty, seed in sheets:
        name = f"{difficulty} seed {seed}"
        tex = subprocess.run([contfrac, "worksheet", "--latex", "--difficulty", difficulty,
                              "--seed", seed, "--count", "10"],
                             check=True, capture_output=True, text=True, timeout=300).stdout
        balanced(tex, name)
        check(tex.count("\\item ") == 20, f"{name}: 10 exercises and 10 answers")
        if compiler is None:
            continue
        with tempfile.TemporaryDirectory() as work:
            path = pathlib.Path(work) / "sheet.tex"
            path.write_text(tex)
            command = ([compiler, "-pdf", "-interaction=nonstopmode", "-halt-on-error", "sheet.tex"]
                       if compiler.endswith("latexmk")
                       else [compiler, "-interaction=nonstopmode", "-halt-on-error", "sheet.tex"])
            done = subprocess.run(command, cwd=work, capture_output=True, text=True, timeout=300)
            check(done.returncode == 0, f"{name}: {compiler} failed: {done.stdout[-2000:]}")
            pdf = pathlib.Path(work) / "sheet.pdf"
            check(pdf.exists(), f"{name}: no PDF")
            # The PDF's page objects may sit in compressed object streams; TeX's log says
            # how many pages it wrote.
            log = pathlib.Path(work) / "sheet.log"
            written = re.search(r"Output written on sheet\.pdf \((\d+) pages?",
                                log.read_text(errors="replace") if log.exists() else "")
            pages = int(written.group(1)) if written else 0
            check(pages >= 2, f"{name}: {pages} pages, the answers not on their own")
    if compiler is None:
        print("neither latexmk nor pdflatex is installed: the syntax alone was checked")
    print(f"{len(FAULTS)} checks failed")
    return 1 if FAULTS else 0


if __name__ == "__main__":
    sys.exit(main())
