// getty settings screen: the per-board port grid, the label chooser, the
// help box and the save question.  Boards are 0 to 3 and ports 0 to 7 in the
// code (table rows 0 to 7); the texts the user reads number both from 1.
// Label indexes index getty_labels.
#include "screens/getty_settings.h"

#include <cstdio>
#include <cstring>

#include "config/boards.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screens/screen_util.h"
#include "system/login.h"
#include "system/ports.h"
#include "system/workbuf.h"

FormGrid getty_grid;

namespace {

// The chooser grid; its one column lives in the work buffer while it is open.
FormGrid label_chooser;

// Every port's labels as they were when the screen opened.
PortGetty getty_backup[MAX_PORTS];

}  // namespace

constexpr int GETTY_COLUMNS = 4;
constexpr int BOARD_COLUMN = 0;
constexpr int DEVICE_COLUMN = 1;
constexpr int NONMODEM_COLUMN = 2;
constexpr int MODEM_COLUMN = 3;

// Rows the chooser shows at a time, and the width of its cells.
constexpr int CHOOSER_ROWS = 14;
constexpr int CHOOSER_WIDTH = 12;

namespace {

const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";
const char WRITE_FAILED[] = "File write error ! Cannot write /etc/inittab or /etc/conf/init.d/kernel";

// The columns of the grid.
const ColumnLayout getty_columns[GETTY_COLUMNS] = {
    {GRID_DISPLAY, " Board No.", 10, nullptr},
    {GRID_DISPLAY, " Device Name ", 13, nullptr},
    {GRID_ENDS, " non-MODEM", 11, nullptr},
    {GRID_ENDS, "   MODEM  ", 11, nullptr},
};

// Each column's text in the rows beyond the board's ports.
const char *const getty_dashes[GETTY_COLUMNS] = {" -------- ", " ----------- ", " --------- ", " --------- "};

// Number of ports the board has on this screen: its model's, 0 for a slot
// without a board (or with a position outside the model list).
int board_ports(int board)
{
    int pos = model_pos[board];
    if (pos <= 0 || pos >= MODEL_COUNT)
        return 0;
    int ports = board_models[pos].ports;
    if (ports < 0)
        return 0;
    return ports > PORTS_PER_BOARD ? PORTS_PER_BOARD : ports;
}

// Number of labels the chooser can offer.
int label_count()
{
    if (getty_label_count < 0)
        return 0;
    return getty_label_count > MAX_GETTY_LABELS ? MAX_GETTY_LABELS : getty_label_count;
}

// Writes text into a cell of width characters, cut or padded with spaces.
void put_text(char *cell, int width, const char *text)
{
    put_cell_text(cell, width, text);
    cell[width] = '\0';
}

// Writes text into cell row of a getty_grid column.
void put_cell(int column, int row, const char *text)
{
    GridColumn &col = getty_grid.columns[column];
    put_text(col.value[row], col.width[row], text);
}

// Shows a label right-aligned in an 11-character cell (a longer label shows
// its first 11 characters).
void put_label_cell(int column, int row, int label)
{
    char text[16];
    snprintf(text, sizeof text, "%11.11s", getty_label_text(label));
    put_cell(column, row, text);
}

// Builds getty_grid's columns and space-filled cells in the work buffer.
// Returns the mark taken before the allocations, or -1 when the work buffer
// refused (nothing is then held).
int build_getty_grid()
{
    uint32_t mark = work_mark();
    GridColumn *columns = alloc_grid_columns(getty_columns, GETTY_COLUMNS, PORTS_PER_BOARD, 1);
    if (!columns) {
        work_release(mark);
        return -1;
    }
    getty_grid = {GRID_BLANK_ROW,
                  -1,
                  -1,
                  GETTY_COLUMNS,
                  " getty Setting ",
                  NONMODEM_COLUMN,
                  nullptr,
                  {"PgUp/PgDn :More Ports  Enter :Select", "F1 :Help Message          Esc :Exit "},
                  columns};
    return static_cast<int>(mark);
}

// Fills the grid with the board's ports and draws it.  The cursor keeps its
// port when the board has it and goes to port 1 otherwise; both label
// columns follow the one the cursor is in.
void fill_getty_page(int board)
{
    GridColumn *cols = getty_grid.columns;
    int ports = board_ports(board);
    char text[32];
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= ports) {
            for (int c = 0; c < GETTY_COLUMNS; c++)
                put_cell(c, p, getty_dashes[c]);
            cols[NONMODEM_COLUMN].choice[p] = -1;
            cols[MODEM_COLUMN].choice[p] = -1;
            continue;
        }
        const PortGetty &port = port_getty[board * PORTS_PER_BOARD + p];
        snprintf(text, sizeof text, "     %c    ", '1' + board);
        put_cell(BOARD_COLUMN, p, text);
        char device[16];
        port_pair_name(board, p, device, sizeof device);
        snprintf(text, sizeof text, "%13s", device);
        put_cell(DEVICE_COLUMN, p, text);
        put_label_cell(NONMODEM_COLUMN, p, port.nonmodem_label);
        put_label_cell(MODEM_COLUMN, p, port.modem_label);
        cols[NONMODEM_COLUMN].choice[p] = 1;
        cols[MODEM_COLUMN].choice[p] = 1;
    }
    int current = getty_grid.current == MODEM_COLUMN ? MODEM_COLUMN : NONMODEM_COLUMN;
    int row = cols[current].current_cell;
    if (row < 0 || row >= ports)
        row = 0;
    cols[NONMODEM_COLUMN].current_cell = row;
    cols[MODEM_COLUMN].current_cell = row;
    grid_draw_values(&getty_grid);
}

// Lets the user pick a new label for the port under the cursor.
void choose_port_label(int board)
{
    int column = getty_grid.current;
    if (column != NONMODEM_COLUMN && column != MODEM_COLUMN)
        return;
    GridColumn &col = getty_grid.columns[column];
    int p = col.current_cell;
    if (p < 0 || p >= board_ports(board) || col.choice[p] < 0)
        return;
    PortGetty &port = port_getty[board * PORTS_PER_BOARD + p];
    int32_t &label = column == NONMODEM_COLUMN ? port.nonmodem_label : port.modem_label;
    int chosen = choose_getty_label(label);
    if (chosen < 0)
        return;
    label = chosen;
    put_label_cell(column, p, chosen);
    grid_draw_values(&getty_grid);
}

// Runs one board's page until Esc, Page Down or Page Up, which it returns.
KeyCode run_getty_page(int board)
{
    fill_getty_page(board);
    for (;;) {
        KeyCode key = grid_run();
        if (key == KEY_ACCEPT)
            choose_port_label(board);
        else if (key == KEY_F1)
            getty_help();
        else if (key == KEY_EXIT || key == KEY_PGDN || key == KEY_PGUP)
            return key;
    }
}

// The configured board nearest to board in direction step (+1 or -1), or
// board itself when there is none that way.
int next_board(int board, int step)
{
    for (int b = board + step; b >= 0 && b < MAX_BOARDS; b += step)
        if (board_ports(b) > 0)
            return b;
    return board;
}

// True when a port's label differs from the backup (enabled flags aside).
bool labels_changed()
{
    for (int i = 0; i < MAX_PORTS; i++)
        if (port_getty[i].nonmodem_label != getty_backup[i].nonmodem_label ||
            port_getty[i].modem_label != getty_backup[i].modem_label)
            return true;
    return false;
}

// Asks whether to keep the changed labels; writes them or puts them back.
// The login entries written are those of the boards the configuration
// holds (a board declared in this visit of the basic configuration screen
// is not one yet: its labels stay in its records for the registration).
void ask_to_save_labels()
{
    if (ask_yes_no(SAVE_QUESTION) && save_allowed()) {
        // The labels stay chosen for the run even when the files refused
        // them: a later registration writes them again.
        if (write_login_entries() < 0)
            notice(WRITE_FAILED);
        return;
    }
    memcpy(port_getty, getty_backup, sizeof port_getty);
}

}  // namespace

// Runs the getty settings screen.
void getty_settings_screen()
{
    int board = -1;
    for (int b = 0; b < MAX_BOARDS && board < 0; b++)
        if (board_ports(b) > 0)
            board = b;
    if (board < 0)
        return;
    memcpy(getty_backup, port_getty, sizeof getty_backup);
    int mark = build_getty_grid();
    if (mark < 0)
        return;
    grid_open(&getty_grid);
    for (;;) {
        KeyCode key = run_getty_page(board);
        if (key == KEY_EXIT)
            break;
        board = next_board(board, key == KEY_PGDN ? 1 : -1);
    }
    if (labels_changed())
        ask_to_save_labels();
    work_release(static_cast<uint32_t>(mark));
    grid_close();
}

namespace {

// Writes the chooser's cells for the labels from first on; rows past the
// last label are blank and disabled.
void fill_chooser(GridColumn &col, int first, int count)
{
    for (int i = 0; i < CHOOSER_ROWS; i++) {
        char text[CHOOSER_WIDTH + 4];
        if (first + i < count) {
            snprintf(text, sizeof text, "%12.12s", getty_label_text(first + i));
            col.choice[i] = 0;
        } else {
            text[0] = '\0';
            col.choice[i] = -1;
        }
        put_text(col.value[i], CHOOSER_WIDTH, text);
    }
}

}  // namespace

// Lets the user pick a label, scrolling the 14 rows over the table.
int choose_getty_label(int current)
{
    int count = label_count();
    if (current < 0 || current >= count)
        current = 0;
    int first = current;
    if (first + CHOOSER_ROWS > count)
        first = count - CHOOSER_ROWS;
    if (first < 0)
        first = 0;

    uint32_t mark = work_mark();
    static const ColumnLayout chooser_column = {GRID_ENDS, " getty label", CHOOSER_WIDTH, nullptr};
    GridColumn *col = alloc_grid_columns(&chooser_column, 1, CHOOSER_ROWS, 1);
    if (!col) {
        work_release(mark);
        return -1;
    }
    col->current_cell = current - first;
    label_chooser = {GRID_BLANK_ROW | GRID_LEAVE, 46, 2, 1, nullptr, 0, nullptr, {"  PgDn/PgUp ", "for More set"}, col};
    fill_chooser(*col, first, count);
    grid_open(&label_chooser);

    int result = -1;
    int shown = first;
    for (;;) {
        if (first != shown) {
            fill_chooser(*col, first, count);
            grid_draw_values(&label_chooser);
            shown = first;
        }
        KeyCode key = grid_run();
        if (key == KEY_CTRL_D || key == KEY_PGDN) {
            if (first + CHOOSER_ROWS != count) {
                int last_first = count - CHOOSER_ROWS;
                first = first + CHOOSER_ROWS < last_first ? first + CHOOSER_ROWS : last_first;
                if (first < 0)
                    first = 0;
            }
        } else if (key == KEY_CTRL_U || key == KEY_PGUP) {
            if (first != 0)
                first = first - CHOOSER_ROWS > 0 ? first - CHOOSER_ROWS : 0;
        } else if (key == KEY_UP) {
            if (first > 0)
                first--;
        } else if (key == KEY_DOWN) {
            if (first + 1 <= count - CHOOSER_ROWS)
                first++;
        } else if (key == KEY_ACCEPT || key == KEY_SPACE) {
            // A blank row names no label: the chooser stays.
            int index = first + col->current_cell;
            if (col->current_cell >= 0 && col->current_cell < CHOOSER_ROWS && index < count) {
                result = index;
                break;
            }
        } else if (key == KEY_EXIT) {
            break;
        }
    }
    work_release(mark);
    grid_close();
    return result;
}

// Shows where the getty labels are defined and waits for a key.
void getty_help()
{
    msgbox_open_titled(59, 3, "[ getty label definition ]");
    msgbox_add_line(" The getty setting definition label is defined at the file ");
    msgbox_add_line(" '/etc/ttydefs'. Please check this file for more detailed  ");
    msgbox_add_line(" settings such as initial-flags and next label, etc.       ");
    get_key();
    msgbox_close();
}
