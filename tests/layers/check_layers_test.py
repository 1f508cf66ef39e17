#!/usr/bin/env python3
"""check_layers.py against a small tree: each way of breaking the layering
is named, and every include the layering allows passes unnamed."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# Files the layering allows: file -> the lines it holds.
ALLOWED = {
    "platform/device.cpp": ['#include "platform/device.h"', '#include "platform/device_wire.h"'],
    "platform/device.h": [],
    "platform/device_wire.h": [],
    "platform/write_all.h": [],
    "screen/terminal.h": ['#include "platform/device.h"'],
    "screen/terminal.cpp": ['#include "screen/terminal.h"', "#include <poll.h>", "#include <cstdio>"],
    "screen/keyboard.h": [],
    "screen/keyboard.cpp": ['#include "screen/keyboard.h"', '#include "screen/terminal.h"'],
    "config/discovery.cpp": ['#include "system/buffers.h"', '#include "screen/terminal.h"'],
    "config/discovery.h": [],
    "system/buffers.h": ['#include "platform/write_all.h"'],
    "system/registration.cpp": ['#include "config/discovery.h"'],
    "monitor/status.h": [],
    "terminal/port.h": ['#include "monitor/status.h"'],
    "terminal/port.cpp": ['#include "port.h"', '  #  include "system/buffers.h"'],
    "screens/basic.h": [],
    "app/shell.h": [],
    "app/shell.cpp": ['#include "app/shell.h"', '#include "screens/basic.h"', '#include "terminal/port.h"'],
    "diag/report.cpp": ['#include "app/shell.h"', '#include "monitor/status.h"'],
    "host/tree/paths.h": ['#include "platform/write_all.h"'],
    "host/idtools/idbuild.h": ['#include "host/tree/paths.h"'],
    "host/q7a8d/driver.cpp": ['#include "host/tree/paths.h"', '#include "platform/device_wire.h"'],
    "host/ruvahost/hostctl.cpp": ['#include "host/idtools/idbuild.h"', '#include "host/tree/paths.h"'],
    "host/kernel/q7a8.c": ["#include <stdio.h>"],
    "porttest/check.h": ['#include "system/buffers.h"', '#include "platform/device.h"'],
    "monitor/porttest_screen.cpp": ['#include "porttest/check.h"', '#include "screen/terminal.h"'],
    "tools/term.cpp": ['#include "platform/write_all.h"'],
    "fuzz/machine_fuzz.cpp": ['#include "host/tree/paths.h"', '#include "system/buffers.h"'],
    "bench/port_bench.cpp": ['#include "host/q7a8d/driver.h"', '#include "platform/device_wire.h"'],
    # The tests are not checked: they reach into every folder.
    "tests/host/tree_test.cpp": ['#include "host/ruvahost/create.h"', '#include "app/shell.h"'],
    "tests/support/host_configure.cpp": ['#include "host/idtools/idbuild.h"'],
}

# One file per way of breaking the layering, and the line naming it.
BROKEN = [
    ("screen/menu.cpp", '#include "app/shell.h"',
     "screen/menu.cpp: includes app/shell.h (floor app above floor screen)"),
    ("config/boards.h", '#include "screens/basic.h"',
     "config/boards.h: includes screens/basic.h (floor screens above floor config)"),
    ("platform/user.cpp", "#include <screen/keyboard.h>",
     "platform/user.cpp: includes screen/keyboard.h (floor screen above floor platform)"),
    ("system/login.cpp", '#include "../monitor/status.h"',
     "system/login.cpp: includes monitor/status.h (floor monitor above floor system)"),
    ("screens/removal.cpp", '#include "tests/e2e/harness.h"',
     "screens/removal.cpp: includes tests/e2e/harness.h (tests is no floor below screens)"),
    ("host/q7a8d/relay.cpp", '#include "system/buffers.h"',
     "host/q7a8d/relay.cpp: includes system/buffers.h"
     " (host/q7a8d/ stands apart: it includes host/q7a8d/, host/tree/, platform/ only)"),
    ("host/q7a8d/wiring.cpp", '#include "host/ruvahost/demo.h"',
     "host/q7a8d/wiring.cpp: includes host/ruvahost/demo.h"
     " (host/q7a8d/ stands apart: it includes host/q7a8d/, host/tree/, platform/ only)"),
    ("host/tree/machine.cpp", '#include "host/q7a8d/driver.h"',
     "host/tree/machine.cpp: includes host/q7a8d/driver.h"
     " (host/tree/ stands apart: it includes host/tree/, platform/ only)"),
    ("host/loose.cpp", '#include "host/tree/paths.h"',
     "host/loose.cpp: includes host/tree/paths.h (host/ holds its programs' folders, no source of its own)"),
    ("porttest/verdict.cpp", '#include "monitor/status.h"',
     "porttest/verdict.cpp: includes monitor/status.h (floor monitor above floor porttest)"),
    ("tools/cp437.cpp", '#include "screen/terminal.h"',
     "tools/cp437.cpp: includes screen/terminal.h (tools/ stands apart: it includes tools/, platform/ only)"),
    ("monitor/lines.cpp", '#include "host/tree/paths.h"',
     "monitor/lines.cpp: includes host/tree/paths.h (host is no floor below monitor)"),
    ("bench/new_bench.cpp", '#include "host/tree/paths.h"',
     "bench/new_bench.cpp: includes host/tree/paths.h (host/ headers: host/ and the tests only)"),
    ("app/probe.cpp", '#include "platform/device_wire.h"',
     "app/probe.cpp: includes platform/device_wire.h"
     " (the driver's wire format: platform/device*.cpp and host/ only)"),
    ("platform/host.cpp", '#include "platform/device_wire.h"',
     "platform/host.cpp: includes platform/device_wire.h"
     " (the driver's wire format: platform/device*.cpp and host/ only)"),
]

# Two pairs calling each other: across the one floor, through a header, and
# within one folder.
MUTUAL = {
    "system/ports.h": ['#include "config/models.h"'],
    "system/ports.cpp": ['#include "system/ports.h"'],
    "config/models.h": [],
    "config/models.cpp": ['#include "config/models.h"', '#include "system/ports.h"'],
    "screen/list.cpp": ['#include "screen/cell.h"'],
    "screen/cell.cpp": ['#include "screen/list.h"'],
    "screen/cell.h": [],
    "screen/list.h": [],
}
MUTUAL_LINES = [
    "config/models and system/ports call each other"
    " (config/models.cpp includes system/ports.h; system/ports.h includes config/models.h)",
    "screen/cell and screen/list call each other"
    " (screen/cell.cpp includes screen/list.h; screen/list.cpp includes screen/cell.h)",
]


def write_tree(root, files):
    """Writes each file with its lines under root."""
    for path, lines in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("// fixture\n" + "".join(line + "\n" for line in lines))


def run_checker(root):
    """The checker's exit status and the lines it printed."""
    done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_allowed_includes_pass(self):
        """Every include the layering allows passes."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, ALLOWED)
            self.assertEqual(run_checker(root), (0, []))

    def test_each_break_is_named(self):
        """Each break is named once, with nothing else printed."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, ALLOWED)
            write_tree(root, {path: [line] for path, line, _ in BROKEN})
            write_tree(root, MUTUAL)
            status, lines = run_checker(root)
            self.assertEqual(status, 1)
            self.assertCountEqual(lines, [message for _, _, message in BROKEN] + MUTUAL_LINES)

    def test_one_break_fails_the_tree(self):
        """A single break among allowed files fails the tree."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, ALLOWED)
            path, line, message = BROKEN[0]
            write_tree(root, {path: [line]})
            self.assertEqual(run_checker(root), (1, [message]))

    def test_tree_without_code_folders_is_no_pass(self):
        """A root holding no code folder is an error, not a pass."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"tests/host/tree_test.cpp": ['#include "app/shell.h"']})
            status, lines = run_checker(root)
            self.assertEqual((status, lines), (2, []))


if __name__ == "__main__":
    unittest.main()
