// Driver package registration: the idtools descriptions of the driver q7a8
// (Master, System, Node), the installation or update of the package, the
// device nodes of the ports, and the removal of the package with every entry
// made for it.
//
// Port devices: boards 1 to 4 carry the letters e, f, g, h.  Port p (1 to 8)
// has the node "tty" + lower-case letter + "1" + p without modem control,
// minor (board - 1) * 8 + (p - 1), and the one with the upper-case letter
// with modem control, minor + 128; the control node q7a8 has minor 255.
//
// Where the descriptions go: while the package is not installed (first
// installation, run from the unpacked package) "Master", "System" and "Node"
// in the current directory, for idinstall -a; once it is installed,
// /etc/conf/sdevice.d/q7a8 and /etc/conf/node.d/q7a8, the Master description
// being left alone.  Each description is replaced whole.
//
// The idtools run as fixed commands without a shell, from the host's
// /etc/conf/bin; idinstall's output goes to /tmp/err and /tmp/er1, created
// new (create_output_file), which the orderly exit removes.
//
// Failures: every file the operations write is replaced whole
// (file_replace), so each is either the old one or the new one.  A step that
// fails ends the operation at once with "File write error ! Cannot write
// <host path>" (naming the file) and "Please press any key to continue.";
// what was written before stays in place.  While an operation runs,
// unfinished_operation (system/flags.h) says what an exit now would leave
// unfinished.
#pragma once

#include "system/ports.h"

// Interrupt type of the System description for a board type code: 4 for 7,
// 8, 9 and 13 to 20; 1 for the others.
int interrupt_type(int type);

// Formats the Node description from BoardConfig into buffer (terminated):
// the control node, then both nodes of every port of every configured board.
// Returns the length, or -1 when it does not fit.
int format_node_description(char *buffer, int capacity);

// Formats the System description from BoardConfig and package_installed:
// one line per configured board, or the single no-board line (ten fields
// while the package is not installed, eleven once it is).  Returns the
// length, or -1 when it does not fit.
int format_system_description(char *buffer, int capacity);

// Room the two formatters never exceed.
constexpr int DESCRIPTION_MAX = 4096;

// Host path (relative while the package is not installed) of the Node and
// System descriptions.
const char *node_description_path();
const char *system_description_path();

// Writes the Node description.  Returns 0, or -1 with the old file left as
// it was.
int write_node_description();

// Writes the System description; once the package is installed the
// resources are withdrawn with idresadd -d before and recorded again with
// idresadd after (also after a failed write, for the description left in
// place), each only where idresadd exists.  Returns 0 or -1.
int write_system_description();

// Writes the Master description "Master" while the package is not installed;
// does nothing once it is.  Returns 0 or -1.
int write_master_description();

// Removes the driver's own nodes from /dev: q7a8 and the 64 port names.
void remove_device_nodes();

// The line that names a file that could not be written, "File write error !
// Cannot write <host path>"; one that another program kept changing
// meanwhile (error ESTALE) is named as such.  The text stays until the next
// call.
const char *write_failed_line(const char *path, int error = 0);

// The steps of a registration, in their order.
enum RegistrationStep {
    REG_NODE_DESCRIPTION,    // the Node description
    REG_SYSTEM_DESCRIPTION,  // the System description (idresadd around it once installed)
    REG_MASTER_DESCRIPTION,  // the Master description (first installation only)
    REG_IDINSTALL,           // idinstall -a and the utility's copy (first installation only)
    REG_TUNABLES,            // space.c
    REG_DEVICE_NODES,        // the old nodes removed, idmknod
    REG_LOGIN_ENTRIES,       // /etc/inittab and /etc/conf/init.d/kernel
    REG_AUTOPUSH,            // /etc/ap/chan.ap
    REG_STEPS,               // every step done
};

// What register_driver_files did.
struct RegistrationReport {
    RegistrationStep step = REG_NODE_DESCRIPTION;  // the step reached: REG_STEPS when all were done
    int failed_step = -1;                          // the step that failed, -1 for none
    const char *failed_path = nullptr;             // the file that could not be written (host path), or null
    int error = 0;                                 // errno of that failure
    bool idinstall_failed = false;                 // idinstall -a failed (failed_path: a refused output file)
    int idmknod_status = 0;                        // idmknod's exit status (not examined by the registration)
};

// The steps of register_driver without its message box, for any front end:
// every step in order until one fails, then stops (what was written before
// stays); sets rebuild_needed when all were done.  Returns 0, or -1 with
// *report naming the failed step and file.
int register_driver_files(RegistrationReport *report);

// Registers the driver after a configuration change: descriptions, idinstall
// on first installation (with the copy of the utility into the package
// directory), space.c, device nodes, login and autopush entries; then sets
// rebuild_needed.  Reports in a message box and waits for a key at the end.
// A failing idinstall (or an idinstall output file that is refused, named
// on a line of its own) or a file that cannot be written ends it at once
// with its message, rebuild_needed left as it was.  Returns 0, or -1 after
// such a failure.
int register_driver();

// Removes the driver: autopush entry, idinstall -d (when installed), the
// configuration reset to no board, device nodes, login entries; then sets
// rebuild_needed.  The interrupt signal is ignored meanwhile.  A failing
// idinstall ends it with its message, rebuild_needed left as it was and the
// autopush entry put back; a file that cannot be written ends it with the
// file's name.  Returns 0, or -1 after a failure.
int remove_driver();
