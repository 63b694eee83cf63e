#!/usr/bin/env python3
"""The manual against the command: every subcommand and every option that --help lists has
its place in doc/contfrac.1, groff reads the page without a warning, and `contfrac help SUB`
prints the bytes of `contfrac SUB --help`.

Usage: manual_test.py CONTFRAC MAN_PAGE
"""

import re
import shutil
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPERANDS", "OUTPUT", "EXIT STATUS", "ENVIRONMENT",
            "EXAMPLES"]


def run(contfrac, *args):
    return subprocess.run([contfrac, *args], capture_output=True, check=False)


def listed(help_text, heading):
    """The first words of the lines under `heading:` in CLI11's help, up to a blank line."""
    words, inside = [], False
    for line in help_text.splitlines():
        if line == heading + ":":
            inside = True
        elif inside and not line.strip():
            inside = False
        elif inside:
            words.append(line.split()[0])
    return words


def options(help_text):
    return [o for entry in listed(help_text, "Options") for o in entry.split(",")]


def plain(source):
    """The page's text with the escapes that may stand inside a word taken out."""
    for escape, text in [("\\-", "-"), ("\\&", ""), ("\\|", ""), ("\\e", "\\")]:
        source = source.replace(escape, text)
    return re.sub(r"\\f[BIRP]", "", source)


def subsections(source):
    """The text of each .SS subsection, by the first word of its title, and of each .SH section."""
    sections, subs, name, kind = {}, {}, None, None
    for line in plain(source).splitlines():
        if line.startswith(".SH "):
            kind, name = "SH", line[4:].strip().strip('"')
            sections[name] = ""
        elif line.startswith(".SS "):
            kind, name = "SS", line[4:].split()[0].strip('"')
            subs[name] = ""
        elif kind == "SH":
            sections[name] += line + "\n"
        elif kind == "SS":
            subs[name] += line + "\n"
    return sections, subs


def has_word(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


def main():
    contfrac, man_page = sys.argv[1], sys.argv[2]
    with open(man_page, encoding="ascii") as f:
        source = f.read()
    sections, subs = subsections(source)
    whole = plain(source)
    problems = []

    top = run(contfrac, "--help")
    top_text = top.stdout.decode()
    commands = listed(top_text, "Subcommands")
    if top.returncode != 0 or not commands:
        problems.append("contfrac --help listed no subcommand")

    problems += [f"section {s}" for s in SECTIONS if s not in sections]
    problems += [f"option {o} (of contfrac)" for o in options(top_text) if not has_word(whole, o)]
    for command in commands:
        own = run(contfrac, command, "--help")
        if command not in subs:
            problems.append(f"subcommand {command} (a .SS {command} subsection)")
        elif not has_word(sections.get("SYNOPSIS", ""), command):
            problems.append(f"subcommand {command} in SYNOPSIS")
        for option in options(own.stdout.decode()):
            if option in ("-h", "--help"):
                continue  # every subcommand's, described once
            if not has_word(subs.get(command, ""), option):
                problems.append(f"option {command} {option}")
        helped = run(contfrac, "help", command)
        if (helped.returncode, helped.stdout, helped.stderr) != (0, own.stdout, b""):
            problems.append(f"`contfrac help {command}` differs from `contfrac {command} --help`")
    helped = run(contfrac, "help")
    if (helped.returncode, helped.stdout) != (0, top.stdout):
        problems.append("`contfrac help` differs from `contfrac --help`")
    unknown = run(contfrac, "help", "nosuch")
    if unknown.returncode != 2 or unknown.stdout or b"'nosuch'" not in unknown.stderr:
        problems.append("`contfrac help nosuch` is not a usage error naming 'nosuch'")

    groff = shutil.which("groff")
    if groff is None:
        problems.append("groff to check the page with (setup/test.txt)")
    else:
        checked = subprocess.run([groff, "-ww", "-z", "-man", man_page], capture_output=True,
                                 check=False)
        if checked.returncode != 0 or checked.stderr:
            problems.append("groff -ww -z -man warns:\n" + checked.stderr.decode())

    if problems:
        print(f"{man_page} or the command lacks:")
        for p in problems:
            print("  " + p)
        return 1
    print(f"{len(commands)} subcommands, their options and help checked against {man_page}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
