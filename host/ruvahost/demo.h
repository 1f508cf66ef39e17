// The demonstration: ruvahost demo.
#pragma once

#include <string>

#include "host/ruvahost/hostctl.h"

// ruvahost demo: creates the host if needed (the driver installed, no board
// configured, real lines), boots it and runs ruvaadm in the console adapter
// on this terminal; offers a reboot when a rebuild is pending afterwards,
// and halts the host at the end.  One demo a host: the host is refused
// while another session holds it or it was booted by hand.  Returns the
// exit status.
int host_demo(const std::string &dir, const HostOptions &opt);
