// What every subcommand of ruvadiag tells its caller: the exit statuses and
// the one-line reason on standard error.
//
// 0 done (for test: every port passed), 1 a result that is not good (a port
// failed, a port could not be read), 2 a usage error or a driver that cannot
// be reached, with a one-line reason on standard error naming what was
// wrong.  --help and --version print on standard output and give 0.
#pragma once

// The program's name in every message.
extern const char DIAG_NAME[];

// The program's version.
extern const char DIAG_VERSION[];

// Exit statuses.
constexpr int DIAG_OK = 0;
constexpr int DIAG_BAD = 1;
constexpr int DIAG_USAGE = 2;

// Prints "ruvadiag: " and the formatted reason on standard error, one line
// (standard output flushed first).  Returns DIAG_USAGE, so that a caller can
// return what it gives.
int diag_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
