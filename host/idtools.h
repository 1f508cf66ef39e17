// idtools: the kernel configuration tools of the simulated host.
//
// idinstall, idmknod, idresadd, idbuild and idrebuild do to a host tree what
// the target's tools do to a host, as far as the programs rely on it: their
// exit status and the files under etc/conf, dev and stand.  They are one
// program (installed under each name in DIR/etc/conf/bin) that finds its tree
// from RUVA_ROOT, or from where it is installed when RUVA_ROOT is unset.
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

// The first character major number idinstall hands out.
constexpr int FIRST_MAJOR = 45;

// Runs the tool called name ("idinstall", ...) on the tree at root with the
// arguments (without the program name) from the directory cwd.  Messages go
// to standard output and standard error.  Returns the exit status.
int run_idtool(const std::string &name, const std::string &root, const std::vector<std::string> &args,
               const std::string &cwd);

// idinstall -a|-d|-u [-k] NAME: adds, removes or updates a package from the
// description files and driver files in cwd.
int idinstall(const std::string &root, const std::vector<std::string> &args, const std::string &cwd);

// idmknod: makes the device nodes of every installed Node description.
int idmknod(const std::string &root, const std::vector<std::string> &args);

// idresadd [-d] NAME: records or forgets the resources of a System description.
int idresadd(const std::string &root, const std::vector<std::string> &args);

// idbuild: builds the kernel image from the configuration, with the C compiler.
// quiet suppresses the messages (the log is still written).
int idbuild(const std::string &root, const std::vector<std::string> &args, bool quiet = false);

// idrebuild: makes the next boot run a kernel of the present configuration;
// fails, with the last build's messages, when the last build failed.
int idrebuild(const std::string &root, const std::vector<std::string> &args);

// True while a configuration change waits for a kernel build.
bool rebuild_flag_set(const std::string &root);

// Sets the rebuild flag and forgets the result of the last build.
void mark_rebuild(const std::string &root);

// The C compiler idbuild uses.
std::string c_compiler();

// Writes a device node file for the simulated host (see platform/device_wire.h).
int write_node_file(const std::string &path, int major, int minor);
