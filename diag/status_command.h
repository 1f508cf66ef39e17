// ruvadiag status [PORT...] [--json]: per port the characters received and
// transmitted, the queue counts, the line errors and modem-line changes,
// the modem inputs (CTS, DSR, DCD, RI) and outputs (DTR, RTS), the speed and
// frame, and whether another process has the port open; every port of the
// configured boards, or the ports named (diag/port_status.h), in the order
// named, each once.
//
// Text: a block of lines per port.  --json: one document,
//   {"ports": [{"board": 1, "port": 1, "device": "ttye11/E11", "read": true,
//     "error": null, "open_elsewhere": false, "speed": 38400, "frame": "8N1",
//     "received": 0, "transmitted": 0, "input_queue": 0, "output_queue": 0,
//     "cts": true, "dsr": true, "dcd": true, "ri": false, "dtr": true,
//     "rts": true, "line_errors": {"framing": 0, "parity": 0, "overrun": 0,
//     "break": 0, "buffer_overrun": 0},
//     "line_changes": {"cts": 0, "dsr": 0, "dcd": 0, "ri": 0}}, ...]}
// with null for what the driver did not give.  The counts are the driver's
// since it started (32-bit, wrapping).
//
// Exit status: 0 every port read, 1 a port could not be opened or its
// driver did not answer, 2 a usage error (an unknown option, a bad port
// name, a port this host does not have), no board configured, or the driver
// cannot be reached.
#pragma once

// Runs "ruvadiag status" with its arguments (argv[0] is "status"); returns
// the exit status.
int run_status_command(int argc, char **argv);
