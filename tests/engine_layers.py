"""The engine's folders as layers: each file includes files of its own folder or of folders
below it, never above, and no two modules include each other, however indirectly.  A module
is a header with its .cpp and its _impl.hpp; a .cpp without a header is a module of its own.

Usage: engine_layers.py ENGINE_DIR"""

import pathlib
import re
import sys

# From the bottom up.
LAYERS = ["integers", "pell", "reals", "expansions"]
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def module_of(path):
    stem = path.stem.removesuffix("_impl")
    return f"{path.parent.name}/{stem}"


def resolve(engine, source, name):
    for candidate in (source.parent / name, engine.parent / name):
        if candidate.exists():
            return candidate.resolve()
    return None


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
    # A cycle among modules, by depth-first search.
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                faults.append("modules include one another: " + " -> ".join(path + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return faults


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
    done = set()

    def visit(node, path):
        for nxt in sorted(edges.get(node, ())):
            if nxt in path:
                faults.append("server modules include one another: " +
                              " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in done:
                visit(nxt, path + [nxt])
        done.add(node)

    for node in sorted(edges):
        if node not in done:
            visit(node, [node])
    return faults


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
    # engine_layers.py --server ROOT checks the server's layers in the project at ROOT.
    if sys.argv[1] == "--server":
        server_self_test()
        faults = server_faults(pathlib.Path(sys.argv[2]))
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    self_test()
    faults = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
