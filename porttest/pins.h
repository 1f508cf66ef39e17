// The signal-pin phase of the port test: after the data phase every port
// drives its outputs (RTS, DTR) through a few steps and reads back its
// inputs (CTS, DSR, DCD) at each.  Through a loopback plug CTS follows RTS
// and DSR and DCD follow DTR; along a null-modem cable the same inputs
// follow the partner's outputs, which take the same steps at the same time,
// so one expectation holds for both.
//
// The steps: both outputs on; RTS off (CTS goes off, DSR and DCD stay on);
// DTR off with RTS on (DSR and DCD go off, CTS comes on).  Each port's
// outputs are put back as they were after the last step.
#pragma once

#include <cstdint>

constexpr int PIN_STEPS = 3;

// The outputs of each step (bits of REQ_MODEM_OUT).
extern const int pin_step_outputs[PIN_STEPS];

// Inputs of REQ_LINE_STATUS.
constexpr int PIN_CTS = 0x1;
constexpr int PIN_DSR = 0x2;
constexpr int PIN_DCD = 0x4;

// How long the lines are given to follow a step, in milliseconds.
constexpr int PIN_SETTLE_MS = 25;

// The most ports one probe takes.
constexpr int PIN_PORTS_MAX = 64;

// Takes the steps on count (at most PIN_PORTS_MAX) open ports (fds[i], -1
// passed over) at once and puts into lines[i][s] the inputs of port i at
// step s; probed[i] tells whether the driver gave control of port i's
// outputs (a port without it is left as it was).  Returns the number of
// ports probed.
int pins_probe(const int fds[], int count, uint8_t lines[][PIN_STEPS], bool probed[]);

// Finds the far end of each of nheld ports another program holds (held[j],
// open only to read its lines: nothing is set on it) among count ports of
// the run (fds[i], -1 passed over): the run's ports take their DTR through
// a few steps, all off, then on by the bits of their position, then all on,
// and a held port whose DSR follows one port's steps is that port's far end
// (a null-modem cable).  partner[j] gets that position, -1 when none
// follows.  Every port's outputs are put back as they were.  Returns the
// number of held ports whose far end was found.
int pins_find_partners(const int fds[], int count, const int held[], int nheld, int partner[]);
