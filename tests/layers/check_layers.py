#!/usr/bin/env python3
"""The shape of the source tree: which folder may include which.

    check_layers.py [ROOT]

Reads the #include "..." lines (and the <...> ones naming a file of the
tree) of every .cpp, .h and .c file under the code folders of ROOT (default:
the tree this script lies in) and prints each include that breaks the
layering, one line each:

    FILE: includes HEADER (floor X above floor Y)
    A and B call each other (...)

Exit status 0 when the tree keeps its shape, 1 when something breaks it, 2
when ROOT holds none of the code folders (nothing checked is no pass).

The floors, lowest first; a file includes headers of its own floor or lower
ones only.  Folders of one floor may include each other's headers (the
buffers serve the tunables reader, the registration reads the boards, the
terminal emulation takes its speed list from the status view), but no two
files call each other: no A.cpp/A.h including B's header while B.cpp/B.h
includes A's.
"""

import os
import re
import sys

FLOORS = [
    ["platform"],
    ["screen"],
    ["config", "system"],
    ["porttest"],
    ["screens", "monitor", "terminal", "fleet"],
    ["app", "diag"],
]
FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# Folders beside the floors: each includes its own headers and those of the
# folders named here, nothing else.  The host stand-in is a folder per
# program over the tree code they share; ruvahost carries out a pending
# kernel build with the idtools' own code.  host/ itself holds no source
# file but in these folders.
HOST_PROGRAMS = {
    "host/tree": [],
    "host/idtools": ["host/tree"],
    "host/q7a8d": ["host/tree"],
    "host/ruvahost": ["host/idtools", "host/tree"],
    "host/kernel": [],
}
APART = {folder: uses + ["platform"] for folder, uses in HOST_PROGRAMS.items()}
APART["tools"] = ["platform"]

# Harnesses: benchmarks and fuzz targets include what they measure or feed,
# except the host stand-in's headers and the driver's wire format, which only
# the files named below use.
HARNESS = ["bench", "fuzz"]
HARNESS_HOST_USERS = {
    "bench/bench_host.cpp",
    "bench/bench_host.h",
    "bench/diag_bench.cpp",
    "bench/port_bench.cpp",
    "fuzz/control_fuzz.cpp",
    "fuzz/idtools_fuzz.cpp",
    "fuzz/machine_fuzz.cpp",
}

# The request numbers and payloads the driver speaks: the platform's device
# calls and the host stand-in alone (the tests are not scanned).
WIRE = "platform/device_wire.h"
WIRE_USERS = {"bench/port_bench.cpp", "fuzz/idtools_fuzz.cpp"}

# Pairs that include each other's headers without calling each other (none
# today; a pair named here is passed over).
MUTUAL_KNOWN = set()

SOURCE = (".cpp", ".h", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """Top folder of a root-relative path ('' for a file at the root); under
    host/, the program's folder (host/q7a8d), or host for a file at its top."""
    head, _, rest = path.partition("/")
    if head == "host" and "/" in rest:
        return head + "/" + rest.partition("/")[0]
    return head if rest else ""


def is_host(folder):
    """Whether a folder is the host stand-in or one of its programs."""
    return folder == "host" or folder.startswith("host/")


def unit_of(path):
    """A.cpp and A.h are one unit: the path without its extension."""
    return os.path.splitext(path)[0]


def read_includes(root, path):
    """Root-relative headers a file includes, in order."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, name = m.groups()
            # <...> names a header of the tree too when the tree holds it.
            if quote == "<" and not os.path.isfile(os.path.join(root, name)):
                continue
            # As the compiler looks: "..." beside the including file first,
            # then from the root (the build's include path).
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if quote == '"' and (os.path.isfile(os.path.join(root, beside)) or name.startswith("../")):
                name = beside
            found.append(os.path.normpath(name))
    return found


def scan(root):
    """Every source file under the checked folders: {path: [header]}."""
    files = {}
    folders = list(FLOOR_OF) + ["host", "tools"] + HARNESS
    for folder in folders:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for here, dirs, names in os.walk(top):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE):
                    path = os.path.relpath(os.path.join(here, name), root)
                    files[path] = read_includes(root, path)
    return files


def floor_name(folder):
    """How a folder is named in a message."""
    return folder if folder else "(top)"


def include_problem(path, header):
    """Why PATH may not include HEADER, or None when it may."""
    mine = folder_of(path)
    theirs = folder_of(header)
    if header == WIRE:
        allowed = (is_host(mine) or re.fullmatch(r"platform/device[^/]*\.cpp", path)
                   or path in WIRE_USERS)
        if not allowed:
            return "the driver's wire format: platform/device*.cpp and host/ only"
        return None
    if mine in HARNESS:
        if is_host(theirs) and path not in HARNESS_HOST_USERS:
            return "host/ headers: host/ and the tests only"
        return None
    if mine == "host":
        return "host/ holds its programs' folders, no source of its own"
    if mine in APART:
        if theirs == mine or theirs in APART[mine]:
            return None
        others = "/, ".join([mine] + APART[mine])
        return f"{mine}/ stands apart: it includes {others}/ only"
    if theirs in FLOOR_OF:
        if FLOOR_OF[theirs] <= FLOOR_OF[mine]:
            return None
        return f"floor {theirs} above floor {mine}"
    if is_host(theirs):
        theirs = "host"
    return f"{floor_name(theirs)} is no floor below {mine}"


def check(root):
    """Every violation in the tree, as message lines."""
    files = scan(root)
    if not files:
        return None
    problems = []
    # Which unit's header each unit includes, and through which file.
    calls = {}
    for path, includes in sorted(files.items()):
        for header in includes:
            why = include_problem(path, header)
            if why:
                problems.append(f"{path}: includes {header} ({why})")
            if header.endswith(".h") and unit_of(header) != unit_of(path):
                calls.setdefault((unit_of(path), unit_of(header)), f"{path} includes {header}")
    for (a, b), how in sorted(calls.items()):
        back = calls.get((b, a))
        if back and a < b and (a, b) not in MUTUAL_KNOWN:
            problems.append(f"{a} and {b} call each other ({how}; {back})")
    return problems


def main(argv):
    """Checks the tree named by the first argument; prints what breaks it."""
    if len(argv) > 2:
        print("usage: check_layers.py [ROOT]", file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    root = argv[1] if len(argv) == 2 else os.path.join(here, "..", "..")
    problems = check(os.path.abspath(root))
    if problems is None:
        print(f"check_layers.py: no source file under the code folders of {root}", file=sys.stderr)
        return 2
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
