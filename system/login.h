// Port login entries: the getty labels of /etc/ttydefs, the login settings of
// every port device read from /etc/inittab, and the getty and autopush
// entries written for the ports.
//
// Every port device (ttye11 ... ttyH18) can carry a login started by init.
// Per port the system keeps which getty label each of its two devices uses
// and whether a login runs on it, and writes one getty line per device of
// every configured board into /etc/inittab and /etc/conf/init.d/kernel:
//
//   me11:23:off:/etc/getty ttye11 9600
//   mE11:23:respawn:/etc/getty ttyE11 2400NP
//
// (identifier "m" + board letter + "1" + port, run levels 23, "respawn" or
// "off", the getty process with the device and the label).  The driver's
// STREAMS autopush entry in /etc/ap/chan.ap ("  45\t-1\t0\tldterm\tttcompat")
// is kept here too.
//
// Start-up order: read_getty_labels, then (after the driver configuration)
// set_default_port_getty and read_port_getty.  The enabled flags come only
// from /etc/inittab and are written back unchanged; a port without a line
// starts disabled.  Label indexes index getty_labels.
#pragma once

#include <cstdint>

#include "config/boards.h"

// Most labels the table holds; further entries of /etc/ttydefs are ignored.
constexpr int MAX_GETTY_LABELS = 100;
// Longest label kept; longer ones are cut.
constexpr int GETTY_LABEL_MAX = 12;
// Bytes of /etc/ttydefs that are read.
constexpr int TTYDEFS_READ_MAX = 12288;

// The labels of /etc/ttydefs in file order, each terminated.
extern char getty_labels[MAX_GETTY_LABELS][16];
// Labels in use.
extern int32_t getty_label_count;

// The login settings of one port.
struct PortGetty {
    int32_t nonmodem_label;    // label of the device without modem control (ttye1p)
    int32_t modem_label;       // label of the device with modem control (ttyE1p)
    uint8_t modem_enabled;     // 1: "respawn" on the modem device, 0: "off"
    uint8_t nonmodem_enabled;  // the same for the device without modem control
};

// Port p (0 to 7) of board b (0 to 3) is entry b * PORTS_PER_BOARD + p.
extern PortGetty port_getty[MAX_PORTS];

// What update_autopush_entry does to the driver's entry.
enum AutopushMode {
    AUTOPUSH_INSTALL,  // replace the entry by a fresh one
    AUTOPUSH_REMOVE,   // delete it
};

// Reads the labels of /etc/ttydefs (at most TTYDEFS_READ_MAX bytes of it)
// into getty_labels.  A missing file gives no labels.
void read_getty_labels();

// The index of the first label named exactly name; -1 when there is none.
int getty_label_index(const char *name);

// The text of a label index; "" for an index the table does not hold.
const char *getty_label_text(int index);

// Sets every port to the labels "9600" (no modem control) and "2400NP"
// (modem control), index 0 for a name the table lacks, logins off.
void set_default_port_getty();

// Updates the records from the ports' lines in /etc/inittab: the enabled
// flags from each device's line, the labels when the line's label is in the
// table.  The file is read whole whatever its size (not through the text
// buffer, so that a large inittab keeps its logins); one that cannot be
// read leaves the records alone.
void read_port_getty();

// 1 when the first line of the loaded text buffer that contains the device
// name says "respawn" before any "off", else 0 (also when no line has it).
int port_login_state(const char *device);

// Formats the getty lines of every configured board, in board order, the
// device without modem control first, each ending in a newline, into buffer
// and terminates it.  Returns the length, or -1 when it does not fit.
int format_port_lines(char *buffer, int capacity);

// Room format_port_lines never exceeds.
constexpr int PORT_LINES_MAX = 4096;

// Rewrites /etc/inittab and then /etc/conf/init.d/kernel: each keeps its
// lines that name none of the driver's 64 port nodes (names_port_node: the
// lines of other drivers' devices stay) in their order, each ending with a
// newline, followed by the getty lines of format_port_lines.  The files are
// read and written whole whatever their size (the text buffer is not used).
// Each file is replaced whole; a file that is missing is created with the
// getty lines alone.  A line another program adds to a file while it is
// rewritten is kept: the rewrite starts again from the file as it is then
// (errno ESTALE when the file kept changing and was left alone).  Returns 0, or -1 when a file could not be read or
// replaced: it is then left as it was, init.d/kernel is not touched after a
// failure on /etc/inittab, and *failed_path (when given) is set to the host
// path of the file that failed.
int write_login_entries(const char **failed_path = nullptr);

// Replaces (AUTOPUSH_INSTALL) or deletes (AUTOPUSH_REMOVE) the autopush
// entry of the driver's character major number, read from field 6 of the
// installed Master description /etc/conf/mdevice.d/q7a8.  Without that
// description, without a decimal major number in it, or without a loadable
// /etc/ap/chan.ap, nothing is changed and the result is 0.  Returns -1 when
// chan.ap could not be written back (it is then left as it was; errno
// ESTALE when another program kept changing it meanwhile, each change being
// taken into a fresh rewrite first), with
// *failed_path (when given) set to its host path.
int update_autopush_entry(AutopushMode mode, const char **failed_path = nullptr);
