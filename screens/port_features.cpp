// Port feature settings screen: one page per configured board, one grid row
// per port.
//
// Rows are ports 0 to 7 of the board shown (entry board * 8 + row of the
// per-port arrays); the columns are model, device names, Rx FIFO trigger,
// Tx FIFO trigger and RTS/CTS flow control.  Rows beyond the board's port
// count hold disabled cells showing dashes.  The column records and cell
// texts live in the work buffer while the screen runs.
#include "screens/port_features.h"

#include <cstdint>
#include <cstring>

#include "config/boards.h"
#include "screen/grid.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/terminal.h"
#include "screens/screen_util.h"
#include "system/workbuf.h"

namespace {

constexpr int COLUMNS = 5;
constexpr int MODEL_COL = 0;
constexpr int DEVICE_COL = 1;
constexpr int RX_COL = 2;
constexpr int TX_COL = 3;
constexpr int FLOW_COL = 4;

constexpr int MODEL_WIDTH = 8;
constexpr int DEVICE_WIDTH = 11;
constexpr int CHOICE_WIDTH = 17;

constexpr int RX_CHOICES = RX_FIFO_CODES;
constexpr int TX_CHOICES = TX_FIFO_LEVEL_MAX;
constexpr int FLOW_CHOICES = 2;

// Receive trigger items: codes 0 to 3 for 1, 4, 8 and 14 characters, then
// the dashes of a port the board does not have.
MenuItem rx_items[RX_CHOICES + 1] = {
    {1, "    1   ", '1', 0, 0}, {1, "    4   ", '4', 0, 0}, {1, "    8   ", '8', 0, 0},
    {1, "   14   ", 'E', 0, 0}, {1, " ------ ", '-', 0, 0},
};

// Transmit trigger items: item i is the level i + 1, then the dashes.
MenuItem tx_items[TX_CHOICES + 1] = {
    {1, "    1   ", '1', 0, 0}, {1, "    2   ", '2', 0, 0}, {1, "    3   ", '3', 0, 0}, {1, "    4   ", '4', 0, 0},
    {1, "    5   ", '5', 0, 0}, {1, "    6   ", '6', 0, 0}, {1, "    7   ", '7', 0, 0}, {1, "    8   ", '8', 0, 0},
    {1, "    9   ", '9', 0, 0}, {1, "   10   ", 'A', 0, 0}, {1, "   11   ", 'B', 0, 0}, {1, "   12   ", 'C', 0, 0},
    {1, "   13   ", 'D', 0, 0}, {1, "   14   ", 'E', 0, 0}, {1, "   15   ", 'F', 0, 0}, {1, "   16   ", 'G', 0, 0},
    {1, " ------ ", '-', 0, 0},
};

// Flow control items: disabled (0), enabled (1), then the dashes.
MenuItem flow_items[FLOW_CHOICES + 1] = {
    {1, " Disable ", 'D', 0, 0},
    {1, " Enable  ", 'E', 0, 0},
    {1, " ------- ", '-', 0, 0},
};

// The choices offered in the cells of live ports: the dashes are left out
// so that Space wraps from the last level to the first.
Menu rx_menu = {-1, 10, nullptr, RX_CHOICES, 0, 0, nullptr, RX_CHOICES, rx_items, {}, 0};
Menu tx_menu = {-1, -1, nullptr, TX_CHOICES, 0, 0, nullptr, TX_CHOICES, tx_items, {}, 0};
Menu flow_menu = {-1, 10, nullptr, FLOW_CHOICES, 0, 0, nullptr, FLOW_CHOICES, flow_items, {}, 0};

// The same items with the dashes, for the disabled cells of missing ports;
// these are only drawn, never opened.
Menu rx_dash_menu = {-1, 10, nullptr, RX_CHOICES + 1, 0, 0, nullptr, RX_CHOICES, rx_items, {}, 0};
Menu tx_dash_menu = {-1, -1, nullptr, TX_CHOICES + 1, 0, 0, nullptr, TX_CHOICES, tx_items, {}, 0};
Menu flow_dash_menu = {-1, 10, nullptr, FLOW_CHOICES + 1, 0, 0, nullptr, FLOW_CHOICES, flow_items, {}, 0};

FormGrid port_grid = {GRID_BLANK_ROW,
                      -1,
                      -1,
                      COLUMNS,
                      "Port Feature Settings",
                      0,
                      nullptr,
                      {"PgUp,PgDn:More Ports  Esc:Exit", nullptr, nullptr, nullptr, nullptr},
                      nullptr};

// The columns of the grid; fill_page gives every cell its choices.
const ColumnLayout column_layouts[COLUMNS] = {
    {GRID_DISPLAY, "  Model ", MODEL_WIDTH, nullptr},
    {GRID_DISPLAY, "Device Name", DEVICE_WIDTH, nullptr},
    {GRID_CHOICE | GRID_ENDS, " Rx FIFO Trigger ", CHOICE_WIDTH, nullptr},
    {GRID_CHOICE | GRID_ENDS, " Tx FIFO Trigger ", CHOICE_WIDTH, nullptr},
    {GRID_CHOICE | GRID_ENDS, " RTS/CTS flowctl ", CHOICE_WIDTH, nullptr},
};

// Builds the five columns and their blank cell texts in the work buffer; false when it cannot.
bool build_columns()
{
    GridColumn *columns = alloc_grid_columns(column_layouts, COLUMNS, PORTS_PER_BOARD, 0);
    if (!columns)
        return false;
    port_grid.columns = columns;
    port_grid.current = DEVICE_COL;
    return true;
}

// Number of live ports of a board: that of its model, 0 without one.
int board_ports(int board)
{
    int ports = board_models[type_to_pos(BoardConfig.boardType[board])].ports;
    return ports > PORTS_PER_BOARD ? PORTS_PER_BOARD : ports;
}

// Keeps a stored value inside first..last (a hand-edited tunables file can hold anything).
int clamp(int value, int first, int last)
{
    return value < first ? first : value > last ? last : value;
}

// Fills the page of board from BoardConfig, out-of-range values as the nearest choice, and redraws.
void fill_page(int board, int ports)
{
    GridColumn *columns = port_grid.columns;
    int code = BoardConfig.boardType[board];
    const char *name = code <= BOARD_TYPE_MAX ? board_type_names[code] : "";
    char model[MODEL_WIDTH + 1] = {};
    strncpy(model, name, MODEL_WIDTH);
    char lower = static_cast<char>('e' + board);
    char upper = static_cast<char>('E' + board);
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        int i = board * PORTS_PER_BOARD + p;
        if (p < ports) {
            char device[DEVICE_WIDTH + 1] = {
                't', 't', 'y', lower, '1', static_cast<char>('1' + p), '/', upper, '1', static_cast<char>('1' + p),
                '\0'};
            put_cell_text(columns[MODEL_COL].value[p], MODEL_WIDTH, model);
            put_cell_text(columns[DEVICE_COL].value[p], DEVICE_WIDTH, device);
            columns[RX_COL].menu[p] = &rx_menu;
            columns[RX_COL].choice[p] = clamp(BoardConfig.RxFifo[i], 0, RX_CHOICES - 1);
            columns[TX_COL].menu[p] = &tx_menu;
            columns[TX_COL].choice[p] = clamp(BoardConfig.TxFifo[i], 1, TX_CHOICES) - 1;
            columns[FLOW_COL].menu[p] = &flow_menu;
            columns[FLOW_COL].choice[p] = BoardConfig.RTSCTSflow[i] != 0 ? 1 : 0;
        } else {
            put_cell_text(columns[MODEL_COL].value[p], MODEL_WIDTH, " ------ ");
            put_cell_text(columns[DEVICE_COL].value[p], DEVICE_WIDTH, " --------- ");
            columns[RX_COL].menu[p] = &rx_dash_menu;
            columns[RX_COL].choice[p] = -(RX_CHOICES + 1);
            columns[TX_COL].menu[p] = &tx_dash_menu;
            columns[TX_COL].choice[p] = -(TX_CHOICES + 1);
            columns[FLOW_COL].menu[p] = &flow_dash_menu;
            columns[FLOW_COL].choice[p] = -(FLOW_CHOICES + 1);
        }
    }
    GridColumn &current = columns[port_grid.current];
    if (current.current_cell > ports - 1)
        current.current_cell = 0;
    grid_draw_values(&port_grid);
}

// Takes the values of the live rows back into BoardConfig.
void store_page(int board, int ports)
{
    const GridColumn *columns = port_grid.columns;
    for (int p = 0; p < ports; p++) {
        int i = board * PORTS_PER_BOARD + p;
        if (columns[RX_COL].choice[p] >= 0)
            BoardConfig.RxFifo[i] = static_cast<uint8_t>(columns[RX_COL].choice[p]);
        if (columns[TX_COL].choice[p] >= 0)
            BoardConfig.TxFifo[i] = static_cast<uint8_t>(columns[TX_COL].choice[p] + 1);
        if (columns[FLOW_COL].choice[p] >= 0)
            BoardConfig.RTSCTSflow[i] = static_cast<uint8_t>(columns[FLOW_COL].choice[p]);
    }
}

// Runs the page of board until Esc, Page Up or Page Down and returns that key.
KeyCode run_page(int board)
{
    int ports = board_ports(board);
    fill_page(board, ports);
    for (;;) {
        KeyCode key = grid_run();
        if (key == -1)
            continue;  // no key on a page without a live port: nothing changed
        store_page(board, ports);
        if (key == KEY_EXIT || key == KEY_PGDN || key == KEY_PGUP)
            return key;
        fill_page(board, ports);
    }
}

// The next configured board after (step 1) or before (step -1) board, else board itself.
int next_board(int board, int step)
{
    for (int b = board + step; b >= 0 && b < MAX_BOARDS; b += step)
        if (BoardConfig.boardType[b] != 0)
            return b;
    return board;
}

}  // namespace

// Shows the port feature settings, board by board, until Esc.
void port_feature_screen(int board)
{
    if (board < 0 || board >= MAX_BOARDS || BoardConfig.boardType[board] == 0) {
        board = -1;
        for (int b = 0; b < MAX_BOARDS && board < 0; b++)
            if (BoardConfig.boardType[b] != 0)
                board = b;
        if (board < 0)
            return;
    }
    uint32_t mark = work_mark();
    if (!build_columns()) {
        work_release(mark);
        return;
    }
    port_grid.left = -1;
    port_grid.top = -1;
    grid_open(&port_grid);
    for (;;) {
        KeyCode key = run_page(board);
        if (key == KEY_EXIT)
            break;
        if (key == KEY_PGDN)
            board = next_board(board, 1);
        else if (key == KEY_PGUP)
            board = next_board(board, -1);
    }
    grid_close();
    work_release(mark);
}
