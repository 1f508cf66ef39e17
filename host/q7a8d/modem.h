// Modem lines and breaks of the stand-in's ports.  A port drives DTR and RTS;
// its CTS, DSR and DCD are what its far end gives: a loopback plug joins its
// RTS to its CTS and its DTR to its DSR and DCD, a null-modem cable joins them
// to the other port's inputs while that port is open, a remote end shows all
// three on while a terminal program has it, a device gives its own.  A break
// sent on a port reaches its far end.
#pragma once

// The line status of a port: bit 0 CTS, bit 1 DSR, bit 2 DCD; a flapping
// line's DSR and DCD are down in every other period.
int port_line_status(int port);

// Takes every port's modem inputs as they are now, counting nothing.
void start_line_watch();

// Counts the changes of every port's modem inputs since the last look (a
// ring when RI goes off), as a UART's modem status interrupt does; a device
// that keeps its own counts (TIOCGICOUNT) counts for itself.
void note_line_changes();

// The DTR and RTS of a port.
int port_modem_out(int port);

// Sets the DTR and RTS of a port; a device far end follows.
void port_set_modem_out(int port, int lines);

// A break of ms milliseconds starts on a port's line (host/q7a8d/pacing.h
// queues it behind what the port sent before it): the far end receives it
// (a port counts it among its line errors).
void port_send_break(int port, int ms);

// Ends the breaks on devices whose time has come.
void end_device_breaks(long long now);
