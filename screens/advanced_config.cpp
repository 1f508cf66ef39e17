// Advanced configuration screen: the band of every board, the way into the
// port feature settings, and the band help box.
//
// The grid has one row per board (row b for board b, 0 to 3) and four
// columns: board number, board type, I/O address and band.  Its column
// records and cell texts live in the work buffer while the screen runs.
#include "screens/advanced_config.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/boards.h"
#include "screen/grid.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screens/port_features.h"
#include "screens/screen_util.h"
#include "system/flags.h"
#include "system/workbuf.h"

namespace {

constexpr int COLUMNS = 4;
constexpr int NUMBER_COL = 0;
constexpr int TYPE_COL = 1;
constexpr int ADDRESS_COL = 2;
constexpr int BAND_COL = 3;

constexpr int NUMBER_WIDTH = 10;
constexpr int TYPE_WIDTH = 17;
constexpr int ADDRESS_WIDTH = 13;
constexpr int BAND_WIDTH = 18;

// The band item a board without a model shows; never offered.
constexpr int BAND_NONE = 2;

constexpr int HELP_PAGES = 3;
constexpr int HELP_LINES = 21;

const char SAVE_QUESTION[] = "Save configuration changes? (Y/N)";

// The band items: Low Band (0), High Band (1) and the dashes of a board
// without a model.
MenuItem band_items[3] = {
    {1, "   Low Band ", 0, 0, 0},
    {1, "  High Band ", 0, 0, 0},
    {0, "   ------  ", 0, 0, 0},
};

// The band choice: the two bands only, so that Space steps between them and
// the popup offers nothing else.  The cell of a board without a model holds
// the dashes' item past the two; what is chosen there is never committed.
Menu band_menu = {-1, 10, nullptr, 2, 0, 0, nullptr, 2, band_items, {}, 0};

FormGrid advanced_grid = {GRID_LINES,
                          -1,
                          -1,
                          COLUMNS,
                          "Velmora Family Advanced Configuration",
                          0,
                          nullptr,
                          {"F1: Help   PgDn: Port Feature Settings   Esc: Exit", nullptr, nullptr, nullptr, nullptr},
                          nullptr};

// The columns of the grid.
const ColumnLayout column_layouts[COLUMNS] = {
    {GRID_DISPLAY, " Board No.", NUMBER_WIDTH, nullptr},
    {GRID_DISPLAY, "    Board Type   ", TYPE_WIDTH, nullptr},
    {GRID_DISPLAY, " I/O Address ", ADDRESS_WIDTH, nullptr},
    {GRID_CHOICE | GRID_ENDS, " Baudrate Mapping ", BAND_WIDTH, &band_menu},
};

// The configuration as it was when the screen was entered.
BoardConfigRecord config_backup;

// The three help pages, 21 lines of 54 characters each.
const char *const help_pages[HELP_PAGES][HELP_LINES] = {
    {
        "#          *** High Speed/Normal Speed ***           #",
        "# This feature can be set by using the brdcfg.exe    #",
        "# program under DOS prompt. There are two different  #",
        "# spectrum available,ie, High and Normal.The highest #",
        "# speed for Normal Spectrum(1.8432MHz) is 115.2K bps #",
        "# ,while 921.6K bps for High Spectrum (14.7456MHz).  #",
        "#                                                    #",
        "#           *** High Band/Low Band ***               #",
        "# This feature can be set by using the ruvaadm       #",
        "# program under UNIX environment. There are also two #",
        "# different baudrate tables can be selected,ie, High #",
        "# Band and Low Band. The highest baudrate for High   #",
        "# Band is 921.6K bps,while 38.4K bps for Low Band.   #",
        "#                                                    #",
        "# Because of the limit of UNIX termio/termios        #",
        "# definition, the highest baudrate label is B38400   #",
        "# (mapped to 38.4K bps).If users wish to use the     #",
        "# baudrate higher than 38.4K bps for RUVA boards,    #",
        "# this baudrate will be re-mapped to the lower one   #",
        "#                                                    #",
        "#     << PgUp/PgDown: More Info   ESC: Exit >>       #",
    },
    {
        "# as defined in the below table.                     #",
        "#                                                    #",
        "# For Example,if the Speed Spectrum is set to Normal #",
        "# Speed and baudrate-mapping table is set to High    #",
        "# Band, the highest baudrate of this board is 115.2K #",
        "# bps. If users want to use this highest baudrate,it #",
        "# is a must to set the speed label to B75 in the     #",
        "# c_flag of termio/termios. When the Speed Spectrum  #",
        "# is set to High Speed and baudrate-mapping table is #",
        "# set to High Band, the highest baudrate of this     #",
        "# board is 921.6K bps. If users want to use this     #",
        "# highest baudrate, it is a must to set the speed    #",
        "# label to B150 in the c_flag of termio/termios. If  #",
        "# the baudrate-mapping table is set to Low Band, the #",
        "# baudrate label is just like the definition of the  #",
        "# UNIX default.                                      #",
        "#                                                    #",
        "# The baudrate-mapping table is listed as below :    #",
        "#                                                    #",
        "#                                                    #",
        "#     << PgUp/PgDown: More Info   ESC: Exit >>       #",
    },
    {
        "+--------+-----+------< Real Baud Rate (bps) >-------+",
        "|<Label> |Speed|  High/Normal  Normal      High      |",
        "|        | Band|     Low         High      High      |",
        "+--------+-----+-------------------------------------+",
        "|    B50 |            50        57600     57600      |",
        "|    B75 |            75       115200    115200      |",
        "|   B110 |           110          110    230400      |",
        "|   B134 |           134          134    460800      |",
        "|   B150 |           150          150    921600      |",
        "|   B200 |           200          200       200      |",
        "|   B300 |           300          300       300      |",
        "|   B600 |           600          600       600      |",
        "|  B1200 |          1200         1200      1200      |",
        "|  B1800 |          1800         1800      1800      |",
        "|  B2400 |          2400         2400      2400      |",
        "|  B4800 |          4800         4800      4800      |",
        "|  B9600 |          9600         9600      9600      |",
        "| B19200 |(EXTA)   19200        19200     19200      |",
        "| B38400 |(EXTB)   38400        38400     38400      |",
        "+--------+-------------------------------------------+",
        "      << PgUp/PgDown: More Info   ESC: Exit >>        ",
    },
};

// Builds the four columns and their blank cell texts in the work buffer; false when it cannot.
bool build_columns()
{
    GridColumn *columns = alloc_grid_columns(column_layouts, COLUMNS, MAX_BOARDS, 0);
    if (!columns)
        return false;
    advanced_grid.columns = columns;
    return true;
}

// Writes the I/O address cell of board b.
void fill_address(char *cell, int b)
{
    char text[32];
    int position = model_pos[b];
    if (position == 0)
        snprintf(text, sizeof text, " ----------- ");
    else if (BoardConfig.baseAddr[b] != 0)
        snprintf(text, sizeof text, "%13X", BoardConfig.baseAddr[b]);
    else if (is_pci_model(position))
        snprintf(text, sizeof text, "  Not Found  ");
    else
        snprintf(text, sizeof text, "%13s", "");
    memcpy(cell, text, ADDRESS_WIDTH);
}

// Fills every cell from BoardConfig (a band other than 0 shows as High Band) and redraws.
void fill_cells()
{
    GridColumn *columns = advanced_grid.columns;
    for (int b = 0; b < MAX_BOARDS; b++) {
        int position = model_pos[b];
        memset(columns[NUMBER_COL].value[b], ' ', NUMBER_WIDTH);
        columns[NUMBER_COL].value[b][5] = static_cast<char>('1' + b);
        menu_item_centered(&model_menu, position, columns[TYPE_COL].value[b], TYPE_WIDTH);
        fill_address(columns[ADDRESS_COL].value[b], b);
        GridColumn &band = columns[BAND_COL];
        if (position != 0)
            band.choice[b] = BoardConfig.HighBaudrate[b] != 0 ? 1 : 0;
        else
            band.choice[b] = BAND_NONE;
    }
    advanced_grid.current = BAND_COL;
    grid_draw_values(&advanced_grid);
}

// Takes the band cells of the boards with a model into BoardConfig and refills the grid.
void commit_bands()
{
    const GridColumn &band = advanced_grid.columns[BAND_COL];
    for (int b = 0; b < MAX_BOARDS; b++)
        if (model_pos[b] != 0 && (band.choice[b] == 0 || band.choice[b] == 1))
            BoardConfig.HighBaudrate[b] = static_cast<uint8_t>(band.choice[b]);
    fill_cells();
}

// True when a configured board's band or port features differ from the state at entry.
bool config_changed()
{
    for (int b = 0; b < MAX_BOARDS; b++) {
        if (BoardConfig.boardType[b] == 0)
            continue;
        if (BoardConfig.HighBaudrate[b] != config_backup.HighBaudrate[b])
            return true;
        for (int p = 0; p < PORTS_PER_BOARD; p++) {
            int i = b * PORTS_PER_BOARD + p;
            if (BoardConfig.RxFifo[i] != config_backup.RxFifo[i] || BoardConfig.TxFifo[i] != config_backup.TxFifo[i] ||
                BoardConfig.RTSCTSflow[i] != config_backup.RTSCTSflow[i])
                return true;
        }
    }
    return false;
}

// Asks to keep the changes: a yes that may keep them sets config_saved,
// anything else restores the entry state.
void ask_save()
{
    if (ask_yes_no(SAVE_QUESTION) && save_allowed()) {
        config_saved |= 1;
        return;
    }
    BoardConfig = config_backup;
}

// Adds the 21 lines of a help page to the open box.
void add_help_page(int page)
{
    for (int i = 0; i < HELP_LINES; i++)
        msgbox_add_line(help_pages[page][i]);
}

}  // namespace

// Shows the help box, paging with Page Up and Page Down, until Esc.
void show_band_help()
{
    msgbox_open_titled(static_cast<int>(strlen(help_pages[2][0])), HELP_LINES, "[ Band/Speed Mappping Table ]");
    int page = 0;
    add_help_page(page);
    for (;;) {
        KeyCode key = get_key();
        if (key == KEY_ESC || key == KEY_EXIT)
            break;
        if (key == KEY_PGDN && page < HELP_PAGES - 1)
            add_help_page(++page);
        else if (key == KEY_PGUP && page > 0)
            add_help_page(--page);
    }
    msgbox_close();
}

// Runs the advanced configuration screen.
int advanced_config_screen()
{
    package_installed &= ~1;
    check_driver_package();
    if (!(package_installed & 1)) {
        driver_missing_box("RUVA Velmora Family");
        return 0;
    }
    bool any = false;
    for (int b = 0; b < MAX_BOARDS; b++)
        if (BoardConfig.boardType[b] != 0)
            any = true;
    if (!any) {
        notice("Not any RUVA Velmora Family Board is installed!");
        return 0;
    }

    config_backup = BoardConfig;
    for (int b = 0; b < MAX_BOARDS; b++)
        model_pos[b] = static_cast<uint8_t>(type_to_pos(BoardConfig.boardType[b]));

    uint32_t mark = work_mark();
    if (!build_columns()) {
        work_release(mark);
        return 0;
    }
    advanced_grid.left = -1;
    advanced_grid.top = -1;
    advanced_grid.current = BAND_COL;
    grid_open(&advanced_grid);
    fill_cells();

    for (;;) {
        KeyCode key = grid_run();
        if (key == KEY_PGDN || key == KEY_CTRL_D) {
            commit_bands();
            port_feature_screen(advanced_grid.columns[BAND_COL].current_cell);
        } else if (key == KEY_ACCEPT || key == KEY_SPACE) {
            commit_bands();
        } else if (key == KEY_F1) {
            show_band_help();
        } else if (key == KEY_EXIT) {
            commit_bands();
            break;
        }
    }

    if (config_changed())
        ask_save();
    grid_close();
    work_release(mark);
    return 0;
}
