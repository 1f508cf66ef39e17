// Port device names of the driver's boards.
#include "system/ports.h"

#include <cctype>
#include <cstdio>
#include <cstring>

const char DRIVER_NAME[] = "q7a8";

namespace {

// Lower-case letter of each board.
const char board_letters[] = "efgh";

}  // namespace

// Ports given nodes and login entries for a board type code.
int device_port_count(int type)
{
    switch (type) {
    case 9:
    case 15:
    case 19:
    case 20:
        return 2;
    case 2:
    case 6:
    case 8:
    case 13:
    case 16:
    case 17:
        return 4;
    default:
        return 8;
    }
}

// The lower-case letter of a board.
char board_letter(int board)
{
    return board >= 0 && board < 4 ? board_letters[board] : '?';
}

// The name of one port node.
void port_node_name(int index, char *name)
{
    int board = index / 16;
    int port = (index % 16) / 2;
    char letter = board_letter(board);
    if (index % 2 == 1)
        letter = static_cast<char>(letter - 'a' + 'A');
    snprintf(name, 8, "tty%c1%d", letter, port + 1);
}

// The device pair of a port.
void port_pair_name(int board, int port, char *text, int capacity)
{
    char plain[8], modem[8];
    port_node_name(board * 16 + port * 2, plain);
    port_node_name(board * 16 + port * 2 + 1, modem);
    snprintf(text, static_cast<size_t>(capacity), "%s/%s", plain, modem + 3);
}

namespace {

// True when a letter or digit stands at bytes[i].
bool word_char(const char *bytes, size_t length, size_t i)
{
    return i < length && isalnum(static_cast<unsigned char>(bytes[i]));
}

}  // namespace

// True when the bytes name a port node as a word of their own.
bool names_port_node(const char *bytes, size_t length)
{
    for (size_t i = 0; i + 6 <= length; i++) {
        if (memcmp(bytes + i, "tty", 3) != 0 || bytes[i + 4] != '1' || bytes[i + 5] < '1' || bytes[i + 5] > '8')
            continue;
        if (bytes[i + 3] == '\0' || strchr("efghEFGH", bytes[i + 3]) == nullptr)
            continue;
        if ((i > 0 && word_char(bytes, length, i - 1)) || word_char(bytes, length, i + 6))
            continue;
        return true;
    }
    return false;
}
