// The document of a host's configuration: what ruvaconf show prints, as
// JSON (the same document apply takes, so that applying it changes
// nothing) or as text for people.
//
// The JSON document (ruvaconf(8) and the schema ruvaconf.schema.json say
// it in full):
//
//   {"version": 1,
//    "boards": [                             // boards 1 to 4, in order
//      {"board": 1, "model": "Q7A8 ISA Series", "type": 1,
//       "address": "0x180", "irq": 5,        // ISA boards
//       "bus": 0, "device": 14,              // PCI boards, with the driver's
//                                            // address and irq when found
//       "band": "high",
//       "ports": [                           // as many as the model has
//         {"port": 1, "rx_fifo": 14, "tx_fifo": 16, "rtscts": false,
//          "nonmodem": {"device": "ttye11", "label": "9600", "login": false},
//          "modem": {"device": "ttyE11", "label": "2400NP", "login": true}}]},
//      {"board": 2, "model": "None", "type": 0}, ...]}
//
// An ISA board's interrupt 9 is shown as 2, the same line, as the screens
// show it.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "fleet/host_config.h"

// The version of the document this ruvaconf writes and reads.
constexpr int FLEET_DOCUMENT_VERSION = 1;

// The document of a configuration (its PCI boards matched: fleet_match_pci).
nlohmann::ordered_json fleet_document(const FleetConfig &config);

// The document as JSON text, two spaces a level, ending in a newline.
std::string fleet_document_text(const nlohmann::ordered_json &document);

// The configuration as text for people: a line per board, a line per port;
// found[b] is the driver's reply entry of board b, -1 for a PCI board the
// driver does not find.
std::string fleet_config_text(const FleetConfig &config, const int32_t found[MAX_BOARDS]);

// The level of a receive trigger code (0 to 3: 1, 4, 8, 14 characters); the
// code itself for a code outside them.
int rx_fifo_level(int code);

// The address as a document writes it: "0x180".
std::string address_text(unsigned address);

// The interrupt of a board as shown: an ISA board's 9 is 2.
int shown_irq(const BoardConfigRecord &boards, int board);
