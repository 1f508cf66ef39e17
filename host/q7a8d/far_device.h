// Device far ends: a port relayed to a terminal device of this machine (a
// USB serial adapter, /dev/ttyS0, a pseudo-terminal).  The device is opened
// without waiting for carrier, set raw to its port's speed and frame (again
// whenever they change), given the port's DTR and RTS, and opened again when
// it comes back after a hang-up.  Its modem inputs are the port's lines; its
// own error counts (TIOCGICOUNT) add to the port's.
#pragma once

#include <cstdint>

#include "platform/device.h"

// A device far end is taken only from a machine file that no one but the
// stand-in's own user (or root) can have written; otherwise the port stays
// unplugged.
void refuse_foreign_devices();

// Opens the terminal device of a device endpoint when it is not open.
void open_device(int i, long long now);

// Sets a device to the settings of its port: raw, the port's speed and frame.
void apply_device_settings(int i);

// Sets a device's DTR and RTS to those of its port.
void apply_device_modem(int i);

// Looks again at a closed endpoint: a device is opened again, a
// pseudo-terminal is open once a program has its slave side.
void refresh_endpoint(int i, long long now);

// The modem inputs a device gives its port: bit 0 CTS, bit 1 DSR, bit 2
// DCD, bit 3 RI (CTS, DSR and DCD on for a terminal without modem lines
// while it is there).
int device_line_status(int i);

// True when a device keeps its own counts (TIOCGICOUNT).
bool device_counts_lines(int i);

// Adds a device's own line error and modem-line change counts, where it
// keeps them, to errors and changes.
void add_device_errors(int i, uint32_t errors[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS]);

// Starts a break on a device; true when it started.
bool device_break_on(int i);

// Ends a break on a device.
void device_break_off(int i);
