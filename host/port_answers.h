// What the stand-in answers about its ports, gathered for the control
// answers (host/control.h): the live ports, their line status, queues,
// frames, modem outputs, breaks and line error counts.
#pragma once

#include <cstdint>

#include "host/control.h"

// The line error and modem-line change counts of a port: the simulated
// line's, and those of a device far end where it keeps them.
void port_line_errors(int port, uint32_t counts[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS]);

// The source of the control answers: this stand-in's machine and ports.
ControlSource port_control_source();
