// The port of the terminal emulation: its line settings, and the opening,
// configuring and closing of the one port that is connected at a time.
//
// Principles of operation: terminal_settings holds the device and the line
// codes for the whole run.  open_port opens the device (through
// device_open, O_RDWR | O_NDELAY: it never waits for carrier and a read
// with nothing pending returns at once), sets its modes from the settings and
// puts the console on term_fd into its connection modes; close_port puts
// back the console modes saved when the terminal menu was entered and closes
// the port.  port_fd is -1 whenever no port is open: the program shell closes
// the port on the way out and the interrupt handler passes DEL on to it while
// it is open.  Codes are the target's termio codes: speed 1 to 15 (the CBAUD
// value, 13 for 9600), data bits 0 to 3 for 5 to 8 bits.
//
// Writing to the port: the descriptor never blocks, so a write takes what the
// driver accepts and nothing while the line is stopped (XON/XOFF) or full.
// port_write and port_write_some report what was taken; whatever was not
// taken stays with the caller, in order, until wait_ready finds room again: a
// PortHold keeps typed bytes that way.  Nothing given to these steps is ever
// counted as sent before the driver took it.
#pragma once

#include <csignal>
#include <cstdint>

#include "monitor/status.h"
#include "platform/termio.h"

// Longest device path kept, terminator excluded.
constexpr int PORT_DEVICE_MAX = 19;
// Width of the device in the setup form (what is copied back at most).
constexpr int PORT_DEVICE_CELL = 15;
// Number of speed codes (1 to 15): the entries of speed_list.
constexpr int PORT_SPEEDS = SPEED_COUNT;
// Bytes format_port_settings writes at most, terminator included.
constexpr int PORT_SETTINGS_TEXT = 64;

// Parity codes.
constexpr uint8_t PARITY_NONE = 0;
constexpr uint8_t PARITY_ODD = 1;
constexpr uint8_t PARITY_EVEN = 2;

// Enter-as codes: what the Enter key (CR) is sent as.
constexpr uint8_t ENTER_CR_LF = 0;
constexpr uint8_t ENTER_CR = 1;
constexpr uint8_t ENTER_LF = 2;
constexpr uint8_t ENTER_LF_CR = 3;

// The line settings of the terminal emulation.
struct TerminalSettings {
    char device[PORT_DEVICE_MAX + 1];  // host path of the port's node
    uint8_t speed;                     // 1 to 15, default 13 (9600)
    uint8_t parity;                    // PARITY_*
    uint8_t data_bits;                 // 0 to 3 for 5 to 8 bits
    uint8_t stop_bits;                 // 0 one, 1 two
    uint8_t xon_xoff;                  // 0 no, 1 yes
    uint8_t local_echo;                // 0 no, 1 yes
    uint8_t enter_as;                  // ENTER_*
};

// The settings, kept for the whole run.
extern TerminalSettings terminal_settings;
// Descriptor of the open port, or -1 when none is open.
extern int port_fd;
// Set while the dumb terminal runs.
extern int terminal_active;
// The console's modes when the terminal menu was entered.
extern TermModes saved_console_modes;
// Set once saved_console_modes holds modes read from the console.
extern int console_modes_saved;

// Gives the line settings their defaults (the device is left alone).
void set_default_line_settings(TerminalSettings &s);

// The c_cflag a port gets for the settings: CREAD, HUPCL and CLOCAL, the
// speed, the character size, parity and stop bits; every other bit clear.
uint32_t port_cflag(const TerminalSettings &s);

// Opens and configures the port when none is open; when one is, only
// flushes its queues.  Leaves port_fd -1 (errno set) when the device cannot
// be opened or is no terminal.
void configure_port();

// Puts the console into its connection modes: queues flushed, echo as local
// echo says (control keys echoed as themselves), CR kept as CR, no output
// processing, one byte a read, no line editing; no flow control, quit,
// suspend or literal-next key: DEL, the interrupt, is the only special key.
void set_connect_console();

// configure_port, then set_connect_console.  Returns 0, or -1 after the
// notice "DEVICE open error(errno = N) !".
int open_port();

// Restores the saved console modes; closes the open port after flushing its
// queues and sets port_fd to -1.
void close_port();

// Clears the terminal (what the "clear" command does on the console).  Safe
// in a signal handler.
void clear_console();

// Clears the terminal emulation's screen after an interrupt while a port is
// open (nothing when the dumb terminal is not running).
void clear_if_terminal();

// Writes "Device=DEVICE, Set=SPEED,P,D,S" into buffer (PORT_SETTINGS_TEXT
// bytes), for example "Device=/dev/ttye11, Set=9600,N,8,1".
void format_port_settings(char *buffer);

// Bytes a PortHold keeps.
constexpr int PORT_HOLD = 4096;

// What a wait on keyboard and port found.
struct PortReady {
    bool key;       // a key is waiting on key_fd
    bool readable;  // the port has input (or has failed)
    bool writable;  // the port takes bytes
};

// Bytes for the port that it has not taken yet, oldest first.
struct PortHold {
    uint8_t bytes[PORT_HOLD];
    int count;
};

// Set by port_send_del while the dumb terminal runs, or when the port took
// nothing: a DEL for the port that the running loop sends next (the dumb
// terminal behind what it holds).
extern volatile sig_atomic_t port_del_pending;

// Waits up to ms for a key (when keys), for port input and (when writing) for
// room in the port.  Returns false when the wait failed for another reason
// than a signal (errno set); a signal returns true with nothing ready.
bool wait_ready(bool keys, bool writing, int ms, PortReady &ready);

// Shows the notice "DEVICE WHAT error(errno = N) !" for the connected port.
void port_failed(const char *what, int error);

// One write of count bytes to the port.  Returns what the driver took (0 when
// it took nothing now), or -1 after port_failed when the port failed.
int port_write(const uint8_t *bytes, int count);

// Writes count bytes to the port until all are taken or the port takes no
// more for now.  Returns the number taken, or -1 after port_failed.
int port_write_some(const uint8_t *bytes, int count);

// Room left in hold.
int port_hold_room(const PortHold &hold);
// Appends count bytes to hold; false (nothing appended) when they do not fit.
bool port_hold_put(PortHold &hold, const uint8_t *bytes, int count);
// Writes what the port takes of hold, keeping the rest in order.  Returns 0,
// or -1 after port_failed.
int port_hold_send(PortHold &hold);

// The interrupt handler's DEL for the open port: queued behind the bytes the
// dumb terminal holds while it runs, written at once otherwise (and left
// pending when the port takes nothing now).  Safe in a signal handler.
void port_send_del();

// Writes a pending DEL of port_send_del when the port takes it.  Returns 1
// while it is still pending, 0 when none is, -1 after port_failed.
int port_write_pending_del();
