// Run state: where ruvahost keeps a host's run-time state, and what it
// reads from there.
//
// State of a running host, in DIR/.ruvahost:
//     kernel        the identity (size and time) of the kernel image booted
//     up            present while the host is up: "q7a8" when the booted
//                   kernel holds the driver, "none" when not
//     session       held locked by a demo running on the host (host/ruvahost/session.h)
//     q7a8d.log     the driver stand-in's messages
//     q7a8d.status  the driver stand-in's state as ruvahost status shows it
//                   (its major number, board slots, remote ends)
//     superuser     the id of the host's super-user (see host/ruvahost/create.h)
//     dev/MAJOR/    the driver's node directory (see platform/device_wire.h)
#pragma once

#include <string>
#include <vector>

// The stand-in's run-time directory of a host.
std::string run_dir(const std::string &dir);

// The identity of a kernel image: its size and modification time ("" when
// it is missing).
std::string image_identity(const std::string &image);

// Checks that dir is a host tree and enters it; its absolute path goes into
// abs.  False, with the refusal on standard error, when it is none.
bool open_host(const std::string &dir, std::string &abs);

// The node directories of drivers on the host.
std::vector<std::string> node_dirs(const std::string &dir);
