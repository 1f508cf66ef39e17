// ruvadiag test: the port test without a screen.
//
//   ruvadiag test [--board N | --all] [--seconds S] [--speed B[,B...]]
//                 [--frame F[,F...]] [--load PCT] [--sweep] [--json]
//
// Runs the port test's engine (porttest/porttest.h) on board N (1 to 4) or
// on every configured board at once (the default), for S seconds (10 by
// default, 1 to 3600) at speed B (38400), frame F (8N1) and PCT per cent of
// the line's rate (90), and prints the report the screen writes, or one
// JSON document (diag/test_json.h).  Several speeds or frames, or --sweep
// (every speed of the boards' band at every frame, unless --speed or
// --frame name them), make a sweep: a run at each speed and frame in turn,
// the time shared out among them, one line per step.
//
// Exit status: 0 every port passed (every step of a sweep), 1 a port failed
// or the run was stopped by a signal (the ports are put back and the report
// printed all the same), 2 a usage error, a board not configured, or a
// driver that cannot be reached, with a one-line reason on standard error.
// While it runs, a progress line on standard output when that is a
// terminal, none otherwise.
#pragma once

// Runs "ruvadiag test" with its arguments (argv[0] is "test"); returns the
// exit status.
int run_test_command(int argc, char **argv);
