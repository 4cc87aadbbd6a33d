#!/usr/bin/env python3
"""Checks the project's #include "..." lines against the layers that
docs/architecture.md allows.

    check_layering.py [ROOT]

ROOT is the source tree (default: two folders up from this file). Every
C++ file under src/ and tools/ is read; each quoted include is resolved as
the build resolves it (the including file's folder, then the tool's own
folder for tools/<tool>/..., then src/, the support library's
src/support/include/ and include/). The included file's
folder must be the including file's own folder, or an edge that the block
under "## Allowed include edges" in docs/architecture.md lists:

    src/ranker -> src/parser
    src/config -> src/services (StoredConfig.h)

The second form allows only the headers named in parentheses, as paths
inside the target folder. Everything under include/ is one folder,
"include". Lines starting with # are comments.

Exit 0 when every include is allowed, 1 otherwise (one line per offending
include), 2 when the edge list cannot be read. Allowed edges that no
include uses are printed as notes and do not fail the check.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Files the build generates (src/CMakeLists.txt), which no tree holds.
GENERATED = {"UnicodeTables.inc"}
EDGE_LINE = re.compile(r"^(\S+)\s*->\s*(\S+)(?:\s*\(([^)]*)\))?$")
HEADING = "## Allowed include edges"
DOC = os.path.join("docs", "architecture.md")
# The support library's include path (src/CMakeLists.txt), searched after src/.
SUPPORT_INCLUDE = "src/support/include"


class EdgeListError(Exception):
    pass


def read_allowed_edges(root):
    """{(from, to): set of headers, or None for any header}."""
    path = os.path.join(root, DOC)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index(HEADING)
    except ValueError:
        raise EdgeListError(f"{DOC}: no line {HEADING!r}")
    fences = [i for i in range(start + 1, len(lines)) if lines[i].startswith("```")]
    if len(fences) < 2:
        raise EdgeListError(f"{DOC}: no fenced block after {HEADING!r}")
    edges = {}
    for number in range(fences[0] + 1, fences[1]):
        text = lines[number].strip()
        if not text or text.startswith("#"):
            continue
        match = EDGE_LINE.match(text)
        if not match:
            raise EdgeListError(f"{DOC}:{number + 1}: not an edge (FROM -> TO [(HEADER, ...)]): "
                                f"{text}")
        source, target, headers = match.groups()
        for folder in (source, target):
            if not os.path.isdir(os.path.join(root, folder)):
                raise EdgeListError(f"{DOC}:{number + 1}: no folder {folder}")
        if (source, target) in edges:
            raise EdgeListError(f"{DOC}:{number + 1}: edge {source} -> {target} listed twice")
        edges[(source, target)] = (
            None if headers is None else {h.strip() for h in headers.split(",") if h.strip()})
    return edges


def folder_of(relative):
    """The layer a file belongs to: its folder, or "include" for the host headers.
    The support library's headers (src/support/include/support/) are of src/support."""
    if relative.startswith("include/"):
        return "include"
    if relative.startswith(SUPPORT_INCLUDE + "/"):
        return "src/support"
    return os.path.dirname(relative)


def search_path(relative):
    """The folders a quoted include of this file is looked up in, in order."""
    folders = [os.path.dirname(relative)]
    parts = relative.split("/")
    if parts[0] == "tools" and len(parts) > 2:
        folders.append("/".join(parts[:2]))
    folders += ["src", SUPPORT_INCLUDE, "include"]
    return folders


def source_files(root):
    for top in ("src", "tools"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def check(root, out=sys.stdout):
    """Returns the number of offending includes, printing one line for each."""
    edges = read_allowed_edges(root)
    used = set()
    faults = 0
    for relative in sorted(source_files(root)):
        source = folder_of(relative)
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE_LINE.match(line)
            if not match:
                continue
            name = match.group(1)
            if name in GENERATED:
                continue
            where = f"{relative}:{number}: #include \"{name}\""
            found = None
            for folder in search_path(relative):
                candidate = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
                if os.path.isfile(os.path.join(root, candidate)):
                    found = candidate
                    break
            if found is None:
                print(f"{where}: names no file of the tree", file=out)
                faults += 1
                continue
            target = folder_of(found)
            if target == source:
                continue
            header = os.path.relpath(found, {"include": "include", "src/support": SUPPORT_INCLUDE +
                                             "/support"}.get(target, target))
            allowed = edges.get((source, target), False)
            if allowed is False:
                print(f"{where}: edge {source} -> {target} is not allowed by {DOC} "
                      f"({HEADING[3:]})", file=out)
                faults += 1
            elif allowed is not None and header not in allowed:
                print(f"{where}: edge {source} -> {target} is allowed only for "
                      f"{', '.join(sorted(allowed))}, not {header}", file=out)
                faults += 1
            else:
                used.add((source, target, header if allowed is not None else None))
    for (source, target), headers in sorted(edges.items()):
        for header in sorted(headers) if headers is not None else [None]:
            if (source, target, header) not in used:
                named = f" ({header})" if header else ""
                print(f"note: {DOC} allows {source} -> {target}{named}, which no include uses",
                      file=out)
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    try:
        faults = check(root)
    except EdgeListError as error:
        print(f"layering: {error}", file=sys.stderr)
        return 2
    if faults:
        print(f"layering: {faults} include(s) outside the allowed edges; either the include "
              f"goes, or {DOC} allows its edge and says why", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
