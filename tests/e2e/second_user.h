// A second user of this machine for the tests of what one user can do to
// another's (or to root's) files: a system account without a home or a
// login shell, made with useradd the first time a test asks for it and kept
// for later runs (tests running in parallel share it; removing it under them
// would pull it away from a running test).  Only root can make it: a test
// that needs it skips when the test process is not root.
#pragma once

#include <string>

#include "tests/e2e/harness.h"

// The account's name.
constexpr char SECOND_USER[] = "ruvae2e";

// The second user's id, made when missing; -1 with *why set when the test
// process is not root or the account cannot be made.
int second_user(std::string *why);

// Makes a fresh host owned by the second user, its super-user: the
// temporary directory is given to that user and "ruvahost create ROOT
// [--installed]" runs as that user (through runuser).  False with the
// output in host.log when it fails.
bool host_create_as_second_user(E2eHost &host, bool installed);
