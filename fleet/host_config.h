// A host's configuration as ruvaconf works on it: the board record and the
// login settings of every port, as the screens start from them, and the
// model names a document uses.
//
// fleet_load_host reads what the administration utility reads at start-up
// (the getty labels of /etc/ttydefs, the defaults, space.c, the ports' lines
// of /etc/inittab) into the process-wide records (BoardConfig, port_getty,
// getty_labels) and asks the driver for its PCI boards (pci_reply) without
// a word to anyone.  A FleetConfig is a plain copy of the two records, so a
// front end can hold the host's and a document's side by side.
#pragma once

#include <string>

#include "config/boards.h"
#include "system/login.h"

// The configuration the document speaks of.
struct FleetConfig {
    BoardConfigRecord boards;
    PortGetty getty[MAX_PORTS];
};

// Reads the host into the process-wide records and returns their copy in
// *host.  Needs the work buffer.  *driver_found is set when the driver's
// control device could be opened (its PCI boards are then in pci_reply).
void fleet_load_host(FleetConfig *host, bool *driver_found);

// Puts a configuration into the process-wide records.
void fleet_put_records(const FleetConfig &config);

// Matches the PCI boards of *config with what the driver found (pci_reply),
// as the basic configuration screen does on entry: a found board takes the
// driver's I/O address and interrupt, one not found keeps what it had.
// found[b] is the reply entry of board b, -1 for none (and for boards that
// are not PCI).  Leaves the process-wide records holding *config.
void fleet_match_pci(FleetConfig *config, int32_t found[MAX_BOARDS]);

// The name of a model position as a document gives it: the list text
// without its padding ("Q7A8 ISA Series", "None").
std::string model_name(int position);

// The position of a model name, in any case; -1 for a name the list lacks.
int model_by_name(const std::string &name);
