// idtools: the kernel configuration tools of the simulated host.
//
// idinstall, idmknod, idresadd, idbuild and idrebuild do to a host tree what
// the target's tools do to a host, as far as the programs rely on it: their
// exit status and the files under etc/conf, dev and stand.  They are one
// program (installed under each name in DIR/etc/conf/bin) that finds its tree
// from RUVA_ROOT, or from where it is installed when RUVA_ROOT is unset.
// Each tool has a file of its own (host/idtools/idinstall.h, idmknod.h, idresadd.h,
// idbuild.h, idrebuild.h); what they share is in host/tree/descriptions.h,
// host/tree/build_state.h and host/idtools/tool_output.h.  This file runs one by name.
//
// State they keep in the tree (all under DIR/etc/conf):
//   mdevice.d/NAME   the installed Master description, with the character
//                    major number idinstall assigned in field 6
//   sdevice.d/NAME   the System description
//   node.d/NAME      the Node description
//   pack.d/NAME/     Driver.o, space.c and whatever else the package brings
//   cf.d/conf.c      the configuration table idbuild generated last
//   cf.d/build.log   the compiler's messages of the last build
//   cf.d/build.status "ok" or "failed" after a build; removed by any change
//   cf.d/resource    the resources idresadd recorded (device and vectors)
//   .rebuild         present while the configuration changed since the last
//                    successful build (set by idinstall, idresadd, idrebuild)
// The kernel image is DIR/stand/unix: an executable that, when run, prints
// the configuration it was built with (see kernel.h).
#pragma once

#include <string>
#include <vector>

// Runs the tool called name ("idinstall", ...) on the tree at root with the
// arguments (without the program name) from the directory cwd.  Messages go
// to standard output and standard error.  Returns the exit status.
int run_idtool(const std::string &name, const std::string &root, const std::vector<std::string> &args,
               const std::string &cwd);
