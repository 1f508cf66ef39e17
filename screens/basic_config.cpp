// Basic configuration screen: the board grid, its read-back and validation,
// and the save question.  Boards are 0 to 3 in the code (table rows 0 to 3)
// and 1 to 4 in every text the user reads.
#include "screens/basic_config.h"

#include <cstdio>
#include <cstring>

#include "config/board_checks.h"
#include "config/discovery.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screens/getty_settings.h"
#include "screens/screen_util.h"
#include "system/flags.h"
#include "system/workbuf.h"

BasicBackup basic_backup;
FormGrid basic_grid;

constexpr int BASIC_COLUMNS = 5;
constexpr int BOARD_COLUMN = 0;
constexpr int IRQ_COLUMN = 3;
constexpr int BUS_COLUMN = 4;

// Disabled-cell choices: the address of a PCI board or empty slot, and the
// interrupt, which shows the never offered item " --------- ".
constexpr int ADDRESS_DISABLED = -1;
constexpr int IRQ_DISABLED = -(IRQ_ITEMS - 1) - 1;

namespace {

// The columns of the grid.
const ColumnLayout basic_columns[BASIC_COLUMNS] = {
    {GRID_DISPLAY, " Board No.", 10, nullptr},
    {GRID_CHOICE | GRID_ENDS, "    Board Type   ", 17, &model_menu},
    {GRID_TEXT | GRID_ENDS, " I/O Address ", 13, nullptr},
    {GRID_CHOICE | GRID_ENDS, " Interrupt ", 11, &irq_menu},
    {GRID_DISPLAY, " Bus/Dev No. ", 13, nullptr},
};

}  // namespace

// Builds the grid's columns and space-filled cells in the work buffer.
int build_basic_grid()
{
    uint32_t mark = work_mark();
    GridColumn *columns = alloc_grid_columns(basic_columns, BASIC_COLUMNS, MAX_BOARDS, 1);
    if (!columns) {
        work_release(mark);
        return -1;
    }
    basic_grid = {GRID_LINES,
                  -1,
                  -1,
                  BASIC_COLUMNS,
                  "Velmora Family Basic Configuration",
                  BASIC_TYPE_COLUMN,
                  nullptr,
                  {"PgDn :getty Setting          Esc:Exit       ", "Enter:Confirm Input Value    Tab:Change Item"},
                  columns};
    return static_cast<int>(mark);
}

namespace {

// Writes text into a cell, cut or padded with spaces to the cell's width.
void put_cell(int column, int board, const char *text)
{
    GridColumn &col = basic_grid.columns[column];
    int width = col.width[board];
    put_cell_text(col.value[board], width, text);
    col.value[board][width] = '\0';
}

}  // namespace

// Writes every board's cells and draws the grid's values.
void fill_basic_grid()
{
    GridColumn *cols = basic_grid.columns;
    char text[32];
    for (int b = 0; b < MAX_BOARDS; b++) {
        snprintf(text, sizeof text, "     %d    ", b + 1);
        put_cell(BOARD_COLUMN, b, text);
        int pos = model_pos[b];
        cols[BASIC_TYPE_COLUMN].choice[b] = pos;
        if (is_pci_model(pos)) {
            if (pci_match[b] >= 0) {
                snprintf(text, sizeof text, "%13X", static_cast<unsigned>(BoardConfig.baseAddr[b]));
                put_cell(BASIC_ADDRESS_COLUMN, b, text);
                snprintf(text, sizeof text, "    %3d    ", static_cast<int>(BoardConfig.irq[b]));
                put_cell(IRQ_COLUMN, b, text);
                snprintf(text, sizeof text, "  %4d/%-4d ", BoardConfig.PciInfo[b].BusNum,
                         BoardConfig.PciInfo[b].DevNum);
                put_cell(BUS_COLUMN, b, text);
            } else {
                put_cell(BASIC_ADDRESS_COLUMN, b, "  Not Found  ");
                put_cell(IRQ_COLUMN, b, " Not Found ");
                put_cell(BUS_COLUMN, b, "  Not Found ");
            }
            cols[BASIC_ADDRESS_COLUMN].choice[b] = ADDRESS_DISABLED;
            cols[IRQ_COLUMN].choice[b] = IRQ_DISABLED;
        } else if (pos == 0) {
            put_cell(BASIC_ADDRESS_COLUMN, b, " ----------- ");
            put_cell(IRQ_COLUMN, b, " --------- ");
            put_cell(BUS_COLUMN, b, " ---------- ");
            cols[BASIC_ADDRESS_COLUMN].choice[b] = ADDRESS_DISABLED;
            cols[IRQ_COLUMN].choice[b] = IRQ_DISABLED;
        } else {
            if (BoardConfig.baseAddr[b])
                snprintf(text, sizeof text, "%13X", static_cast<unsigned>(BoardConfig.baseAddr[b]));
            else
                snprintf(text, sizeof text, "%13s", "");
            put_cell(BASIC_ADDRESS_COLUMN, b, text);
            cols[BASIC_ADDRESS_COLUMN].choice[b] = 1;
            int item = irq_to_item(BoardConfig.irq[b]);
            put_cell(IRQ_COLUMN, b, irq_menu.items[item].text);
            cols[IRQ_COLUMN].choice[b] = item;
            put_cell(BUS_COLUMN, b, " ---------- ");
        }
    }
    // One drawing of the interrupt column as text shows what was just
    // written (a PCI board's own interrupt, "Not Found") instead of the
    // items of the disabled choices.
    cols[IRQ_COLUMN].flags = GRID_TEXT;
    grid_draw_values(&basic_grid);
    cols[IRQ_COLUMN].flags = GRID_CHOICE | GRID_ENDS;
}

// Parses a hexadecimal address cell.
int parse_board_address(const char *text, int width, uint16_t *value)
{
    uint32_t v = 0;
    for (int i = 0; i < width && text[i]; i++) {
        char ch = text[i];
        int digit;
        if (ch == ' ' || ch == '-')
            continue;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            return -1;
        v = v * 16 + static_cast<uint32_t>(digit);
        if (v > 0xFFFF)
            return -1;
    }
    *value = static_cast<uint16_t>(v);
    return 0;
}

// Reads the grid back into model_pos and BoardConfig.
int read_basic_grid()
{
    GridColumn *cols = basic_grid.columns;
    for (int i = 0; i < MAX_BOARDS; i++) {
        int pos = cols[BASIC_TYPE_COLUMN].choice[i];
        if (pos < 0 || pos >= MODEL_COUNT)
            pos = 0;
        model_pos[i] = static_cast<uint8_t>(pos);
        if (!is_pci_model(pos)) {
            // A board turning from PCI or None to ISA gets its two cells enabled.
            if (cols[BASIC_ADDRESS_COLUMN].choice[i] < 0) {
                put_cell(BASIC_ADDRESS_COLUMN, i, "");
                cols[BASIC_ADDRESS_COLUMN].choice[i] = 0;
            }
            if (cols[IRQ_COLUMN].choice[i] < 0)
                cols[IRQ_COLUMN].choice[i] = 0;
        }
        if (pos == 0) {
            BoardConfig.baseAddr[i] = 0;
            BoardConfig.irq[i] = 0;
            memset(BoardConfig.RTSCTSflow + i * PORTS_PER_BOARD, 0, PORTS_PER_BOARD);
            BoardConfig.PciInfo[i] = {0, 0};
            continue;
        }
        if (is_pci_model(pos))
            continue;
        uint16_t address;
        if (parse_board_address(cols[BASIC_ADDRESS_COLUMN].value[i], cols[BASIC_ADDRESS_COLUMN].width[i], &address) <
            0) {
            char text[64];
            snprintf(text, sizeof text, "The board number %d I/O address is error !", i + 1);
            notice(text);
            return -1;
        }
        int item = cols[IRQ_COLUMN].choice[i];
        if (item >= IRQ_CHOICES)
            item = 0;
        BoardConfig.baseAddr[i] = address;
        BoardConfig.irq[i] = irq_values[item];
    }
    match_pci_boards();
    fill_basic_grid();
    return 0;
}

// Tests the configuration; shows the first fault.
int check_basic_config()
{
    BoardFault fault;
    if (board_config_fault(BoardConfig, model_pos, pci_match, &fault) == BOARD_FAULT_NONE)
        return 0;
    notice(fault.text);
    return 1;
}

// Compares the boards with the backup taken on entry.
int basic_config_changed()
{
    const BoardConfigRecord &old = basic_backup.config;
    for (int b = 0; b < MAX_BOARDS; b++) {
        if (model_pos[b] != basic_backup.model_pos[b])
            return 1;
        if (!is_pci_model(model_pos[b])) {
            if (BoardConfig.baseAddr[b] != old.baseAddr[b] || !same_irq_line(BoardConfig.irq[b], old.irq[b]))
                return 1;
            // A 9 shown and read back as 2 is the same line: the number the
            // record had stays.
            BoardConfig.irq[b] = old.irq[b];
            continue;
        }
        if (BoardConfig.PciInfo[b].BusNum != old.PciInfo[b].BusNum ||
            BoardConfig.PciInfo[b].DevNum != old.PciInfo[b].DevNum)
            return 1;
        if (BoardConfig.baseAddr[b] == 0 && old.baseAddr[b] != 0)
            BoardConfig.baseAddr[b] = old.baseAddr[b];
    }
    return 0;
}

namespace {

// The box shown when a PCI model is chosen while the driver cannot be asked.
void pci_info_failure_box()
{
    msgbox_open(52, 5);
    msgbox_add_line("         !!!Fail to get PCI Information!!!");
    msgbox_add_line(" Since it is the first time installation and the OS");
    msgbox_add_line(" cannot auto search PCI Information. Please leave ");
    msgbox_add_line(" the settings blank and complete the installation.");
    msgbox_add_line(" Then try to configure board again after it reboot");
    get_key();
    msgbox_close();
}

// Page Down's way on to the getty settings of the ports.  The grid is closed
// while they run and opened and filled again afterwards.
void open_getty_settings()
{
    grid_close();
    getty_settings_screen();
    grid_open(&basic_grid);
    fill_basic_grid();
}

// Asks whether to keep the changes.  Returns 1 when they are kept, 0 when
// the entry state was copied back.
int ask_to_keep_changes()
{
    if (ask_yes_no("Save configuration changes? (Y/N)") && save_allowed()) {
        config_saved |= 1;
        return 1;
    }
    BoardConfig = basic_backup.config;
    memcpy(model_pos, basic_backup.model_pos, sizeof model_pos);
    return 0;
}

}  // namespace

// Runs the basic configuration screen.
int basic_config_screen()
{
    read_pci_info();
    basic_backup.config = BoardConfig;
    for (int b = 0; b < MAX_BOARDS; b++) {
        model_pos[b] = static_cast<uint8_t>(type_to_pos(BoardConfig.boardType[b]));
        basic_backup.model_pos[b] = model_pos[b];
        board_is_pci[b] = 0;
    }
    match_pci_boards();
    int mark = build_basic_grid();
    if (mark < 0)
        return 0;
    pci_choice_grid = &basic_grid;
    grid_open(&basic_grid);
    fill_basic_grid();
    int r = 0;
    for (;;) {
        KeyCode key = grid_run();
        if (key == KEY_CTRL_D || key == KEY_PGDN) {
            if (read_basic_grid() == 0 && check_basic_config() == 0)
                open_getty_settings();
        } else if (key == KEY_SPACE || key == KEY_ACCEPT) {
            r = choose_pci_board();
            read_basic_grid();
        } else if (key == KEY_EXIT) {
            if (read_basic_grid() == 0 && check_basic_config() == 0)
                break;
        }
        if (r < 0) {
            pci_info_failure_box();
            r = 0;
        }
    }
    // A visit whose changes are not kept leaves the record as it was on
    // entry, the types of boards the model list does not offer included.
    bool restored = false;
    if (basic_config_changed() != 0)
        restored = (ask_to_keep_changes() == 0);
    work_release(static_cast<uint32_t>(mark));
    grid_close();
    pci_choice_grid = nullptr;
    if (!restored) {
        for (int b = 0; b < MAX_BOARDS; b++)
            BoardConfig.boardType[b] = static_cast<uint16_t>(pos_to_type(model_pos[b]));
    }
    return 0;
}
