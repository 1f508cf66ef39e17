// What applying a configuration would change on a host, one line a change,
// as a person reads it:
//
//   board 1: model None -> Q7A8 ISA Series
//   board 1: interrupt 5 -> 7
//   ttye13/E13: Rx FIFO 14 -> 8
//   ttye13: label 9600 -> 19200
//   ttyE13: login off -> on
//
// Only what the screens would count as a change counts: the settings of a
// configured board and of the ports its model has (a PCI board by its bus
// and device, its address and interrupt being the driver's), an ISA
// interrupt by its line (2 and 9 are one), a band as High or Low, and the
// label and login of each device of the ports given login entries.
#pragma once

#include <string>
#include <vector>

#include "fleet/host_config.h"

// The changes between two configurations.
struct FleetChanges {
    std::vector<std::string> lines;  // one per change, boards in order, then their ports
    bool boards_changed = false;     // the board record: space.c and the registration
    bool logins_changed = false;     // a label or login: the login entries
};

// The changes that make from into to.
FleetChanges fleet_diff(const FleetConfig &from, const FleetConfig &to);
