"""The engine's folders as layers: each file includes files of its own folder or of folders
below it, never above, and no two modules include each other, however indirectly.  A module
is a header with its .cpp and its _impl.hpp; a .cpp without a header is a module of its own.
The same for python/src, the module import contfrac is built from, in layers of its own over
the engine's and contfrac/'s headers (PYTHON_LAYERS).

Usage: engine_layers.py ENGINE_DIR
       engine_layers.py --python PYTHON_SRC_DIR"""

import pathlib
import re
import sys

# From the bottom up.
LAYERS = ["integers", "pell", "diophantine", "generalized", "reals", "expansions", "survey"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def module_of(path):
    stem = path.stem.removesuffix("_impl")
    return f"{path.parent.name}/{stem}"


def resolve(engine, source, name):
    for candidate in (source.parent / name, engine.parent / name):
        if candidate.exists():
            return candidate.resolve()
    return None


def find_cycles(edges):
    """Each circle among modules that include one another, by depth-first search."""
    found, state = [], {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                found.append("modules include one another: " + " -> ".join(path + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return found


def check(engine):
    faults = []
    edges = {}
    folders = sorted(p.name for p in engine.iterdir() if p.is_dir())
    if folders != sorted(LAYERS):
        faults.append(f"folders {folders}, expected {sorted(LAYERS)}")
    loose = [p.name for p in engine.iterdir() if p.suffix in (".cpp", ".hpp")]
    if loose:
        faults.append(f"files outside every folder: {loose}")
    for source in sorted(engine.rglob("*.[ch]pp")):
        folder = source.parent.name
        if folder not in LAYERS:
            continue
        for name in INCLUDE.findall(source.read_text()):
            target = resolve(engine, source, name)
            if target is None or engine.resolve() not in target.parents:
                if name.startswith("engine/") or target is None:
                    faults.append(f"{source.relative_to(engine)}: {name} not found in the engine")
                continue
            to = target.parent.name
            if to not in LAYERS or LAYERS.index(to) > LAYERS.index(folder):
                faults.append(f"{source.relative_to(engine)} includes {name}, a folder above")
            a, b = module_of(source), module_of(target)
            if a != b:
                edges.setdefault(a, set()).add(b)
    return faults + find_cycles(edges)


def self_test():
    """The check itself finds an upward include and a circle in a small made-up engine."""
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        engine = pathlib.Path(tmp) / "engine"
        for layer in LAYERS:
            (engine / layer).mkdir(parents=True)
        (engine / "integers/a.hpp").write_text('#include "../pell/b.hpp"\n')
        (engine / "pell/b.hpp").write_text('#include "c.hpp"\n')
        (engine / "pell/c.hpp").write_text("\n")
        (engine / "pell/c.cpp").write_text('#include "engine/pell/b.hpp"\n')
        faults = check(engine)
        assert any("a folder above" in f for f in faults), faults
        assert any("pell/b -> pell/c -> pell/b" in f for f in faults), faults


# python/src from the bottom up: Python's ints and long work off the GIL; what the calls check
# and what crosses back; the calls; the module that defines them.  Of the rest of the project
# its files include the engine's headers and contfrac/'s, never the command's or the server's.
PYTHON_LAYERS = [
    ["integers", "work"],
    ["arguments", "answers"],
    ["integer_calls", "real_calls", "value_calls", "convergents", "survey_calls",
     "diophantine_calls"],
    ["module"],
]
PYTHON_MAY_INCLUDE = ["engine", "contfrac"]


def check_python(src):
    faults, edges = [], {}
    project = src.resolve().parent.parent
    layer_of = {m: i for i, layer in enumerate(PYTHON_LAYERS) for m in layer}
    for source in sorted(src.glob("*.[ch]pp")):
        module = source.stem.removesuffix("_impl")
        if module not in layer_of:
            faults.append(f"{source.name}: in no layer of PYTHON_LAYERS")
            continue
        for name in INCLUDE.findall(source.read_text()):
            if (src / name).exists() and "/" not in name:
                to = pathlib.Path(name).stem.removesuffix("_impl")
                if layer_of.get(to, -1) > layer_of[module]:
                    faults.append(f"{source.name} includes {name}, a layer above")
                if to != module:
                    edges.setdefault(module, set()).add(to)
            elif name.split("/")[0] not in PYTHON_MAY_INCLUDE:
                faults.append(f"{source.name} includes {name}, outside python/src, "
                              + " and ".join(f"{d}/" for d in PYTHON_MAY_INCLUDE))
            elif not (project / name).exists():
                faults.append(f"{source.name}: {name} not found")
    return faults + find_cycles(edges)


def self_test_python():
    """The check finds an include of the command, an upward include, a file in no layer and a
    circle in a small made-up python/src."""
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "python" / "src"
        src.mkdir(parents=True)
        (src / "work.hpp").write_text('#include "command/output.hpp"\n#include "answers.hpp"\n')
        (src / "answers.hpp").write_text('#include "arguments.hpp"\n')
        (src / "arguments.hpp").write_text("\n")
        (src / "arguments.cpp").write_text('#include "arguments.hpp"\n#include "answers.hpp"\n')
        (src / "stray.cpp").write_text("\n")
        faults = check_python(src)
        for expected in ["work.hpp includes command/output.hpp, outside",
                         "work.hpp includes answers.hpp, a layer above",
                         "stray.cpp: in no layer",
                         "answers -> arguments -> answers"]:
            assert any(expected in f for f in faults), (expected, faults)


# ---- server/: the HTTP side, over the engine and loaded by the command ----

# What the command may include of the server: the interface of the module it loads.
SERVER_INTERFACE = {"server/server.hpp"}


def server_faults(root):
    """The server's includes as layers: server/ includes itself, engine/ and the core's
    contfrac/, never command/, which loads it; engine/ and contfrac/ never include server/,
    command/ only its interface; and no two server modules include each other."""
    faults = []
    edges = {}
    for folder in ("engine", "contfrac", "command", "server"):
        for source in sorted((root / folder).rglob("*.[ch]pp")):
            where = source.relative_to(root)
            for name in INCLUDE.findall(source.read_text()):
                top = name.split("/")[0]
                if folder == "server":
                    if top == "command":
                        faults.append(f"{where} includes {name}: the command loads the server")
                    elif top == "server":
                        if not (root / name).exists():
                            faults.append(f"{where}: {name} not found")
                        a, b = module_of(source), module_of(root / name)
                        if a != b:
                            edges.setdefault(a, set()).add(b)
                    elif top not in ("engine", "contfrac"):
                        faults.append(f"{where} includes {name}, which is in no layer below")
                elif top == "server" and (folder != "command" or name not in SERVER_INTERFACE):
                    faults.append(f"{where} includes {name}, of the server above it")
    return faults + find_cycles(edges)


def server_self_test():
    """The server's check finds each fault in a small made-up tree."""
    import tempfile

    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for folder in ("engine/integers", "contfrac", "command", "server"):
            (root / folder).mkdir(parents=True)
        (root / "server/server.hpp").write_text('#include "server/a.hpp"\n')
        (root / "server/a.hpp").write_text('#include "engine/integers/x.hpp"\n')
        (root / "server/a.cpp").write_text('#include "server/b.hpp"\n#include "command/c.hpp"\n')
        (root / "server/b.hpp").write_text('#include "server/a.hpp"\n')
        (root / "engine/integers/x.hpp").write_text('#include "server/server.hpp"\n')
        (root / "command/c.hpp").write_text('#include "server/a.hpp"\n#include "server/server.hpp"\n')
        faults = server_faults(root)
        assert any("server/a.cpp includes command/c.hpp" in f for f in faults), faults
        assert any("server/a -> server/b -> server/a" in f for f in faults), faults
        assert any(f.startswith("engine/integers/x.hpp includes server/") for f in faults), faults
        assert any(f.startswith("command/c.hpp includes server/a.hpp") for f in faults), faults
        assert not any("command/c.hpp includes server/server.hpp" in f for f in faults), faults


def main():
    # engine_layers.py --python SRC checks python/src; --server ROOT the server's layers in the
    # project at ROOT.
    if sys.argv[1:2] == ["--python"]:
        self_test_python()
        faults = check_python(pathlib.Path(sys.argv[2]))
    elif sys.argv[1:2] == ["--server"]:
        server_self_test()
        faults = server_faults(pathlib.Path(sys.argv[2]))
    else:
        self_test()
        faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
