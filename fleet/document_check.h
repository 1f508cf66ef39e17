// The checks of a document against a host: every rule the screens apply,
// each fault named by its place in the document, and the configuration the
// document asks for.
//
// What the document does not name stays as the host has it: a board left
// out of "boards" (or a member left out of a board or a port) keeps its
// setting.  A member the document has must be a known one, of its type and
// among its values:
//
//   boards[2].irq: 9 is not one of 2 3 4 5 7 10 11 12 15
//   boards[0].ports[4]: the Q7A4 ISA Series has 4 ports
//   boards[1].ports[0].modem.label: "19201" is not a label of /etc/ttydefs
//   boards[1]: the driver finds no Q7A4 PCI Series at bus 0, device 15
//
// Then the rules of the basic configuration screen (config/board_checks.h)
// with its own wording, told at the board's address or interrupt:
//
//   boards[0].address: Board 1 I/O address is not set!
//
// A PCI board takes its address and interrupt from the driver; a document
// that gives them must give the driver's.  A PCI board the driver does not
// find is refused, unless the host has it configured as it stands (the
// screens keep such a board too).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "fleet/host_config.h"

// Checks document against host (read by fleet_load_host, PCI boards as the
// driver found them in pci_reply; driver_found: its control device could be
// opened).  Returns true with *target set to the configuration the document
// asks for (the PCI boards matched), or false with one line per fault in
// *faults.
bool fleet_check_document(const nlohmann::ordered_json &document, const FleetConfig &host, bool driver_found,
                          FleetConfig *target, std::vector<std::string> *faults);
