// What the stand-in answers about its ports, gathered for the control
// answers (host/q7a8d/control.h): the live ports, their line status, queues,
// frames, modem outputs, breaks and line error counts.
#pragma once

#include <cstdint>

#include "host/q7a8d/control.h"

// The line error and modem-line change counts of a port: the simulated
// line's, and those of a device far end where it keeps them.
void port_line_errors(int port, uint32_t counts[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS]);

// A request about a port has come from a program that has the port open:
// the stand-in takes it as open now (DTR and RTS up) if it has not yet
// noticed, so that the request sees the port as its program does.
void port_seen(int port);

// The source of the control answers: this stand-in's machine and ports.
ControlSource port_control_source();
