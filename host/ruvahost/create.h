// Host tree: laying out a fresh simulated host.
//
// A host is a directory laid out like the target's "/" (etc/conf with its
// description directories, etc/inittab, etc/ttydefs, etc/ap/chan.ap, dev,
// tmp, usr/bin, stand) with the unpacked driver package in tmp/ruva
// (ruvaadm, ruvainst and q7a8/Driver.o), the idtools in etc/conf/bin, and the
// machine file beside the host's own files (DIR/machine).  The stand-in's
// run-time files live in DIR/.ruvahost.
#pragma once

#include <string>

struct CreateOptions {
    bool installed = false;       // the driver package installed and built, no board configured
    bool owner_not_root = false;  // the owner is not the host's super-user (see platform/user.h)
    std::string programs;         // directory of the stand-in's helpers ("" = found from the running program)
    std::string apps;             // directory of ruvaadm and ruvainst ("" = beside the helpers, see program_places)
};

// Lays out a fresh host in dir (which must be missing or empty).  Returns 0,
// or -1 with a message in err.
int create_host(const std::string &dir, const CreateOptions &opt, std::string &err);

// The text of the host's /etc/inittab, /etc/conf/init.d/kernel, /etc/ttydefs
// and /etc/ap/chan.ap as a fresh host has them.
extern const char HOST_INITTAB[];
extern const char HOST_INIT_KERNEL[];
extern const char HOST_TTYDEFS[];
extern const char HOST_CHAN_AP[];
