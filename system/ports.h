// Port device names: the driver's name and the names of the nodes of its
// ports, shared by the registration (the nodes and their descriptions) and the
// login entries (the getty lines of the same devices).
//
// Boards 1 to 4 carry the letters e, f, g, h.  Port p (1 to 8) has the node
// "tty" + lower-case letter + "1" + p without modem control and the one with
// the upper-case letter with modem control; the control node is the driver's
// name.  Boards are 0 to 3 and ports 0 to 7 in the arguments here.
#pragma once

#include <cstddef>

// The driver's name: package, module and control node.
extern const char DRIVER_NAME[];

// Ports given nodes and login entries for a board type code: 2 for types 9,
// 15, 19, 20; 4 for 2, 6, 8, 13, 16, 17; 8 for every other type.
int device_port_count(int type);

// The lower-case letter of a board (0 to 3).
char board_letter(int board);

// Number of port node names of the driver: 4 boards, 8 ports, two nodes each.
constexpr int PORT_NODE_NAMES = 64;

// Writes the name of port node index (0 to 63: board * 16 + port * 2 +
// modem) into name, terminated; name must hold 8 bytes.
void port_node_name(int index, char *name);

// Writes the device pair of port (0 to 7) of board (0 to 3), the node
// without modem control, a slash and the modem node without its "tty"
// ("ttye11/E11"), into text of capacity bytes.
void port_pair_name(int board, int port, char *text, int capacity);

// True when the bytes name one of the 64 port nodes as a word of their own
// (not run on by a letter or digit on either side): "ttye11" in
// "/etc/getty ttye11 9600", but not in "ttye111".
bool names_port_node(const char *bytes, size_t length);
