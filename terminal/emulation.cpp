// The terminal emulation: terminal menu, port setup form and dumb terminal.
// Coordinates are absolute screen columns and rows.
#include "terminal/emulation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/device.h"
#include "platform/termio.h"
#include "platform/write_all.h"
#include "screen/cells.h"
#include "screen/keyboard.h"
#include "screen/list.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "system/textbuf.h"
#include "system/workbuf.h"
#include "terminal/port.h"
#include "terminal/term_screen.h"
#include "terminal/transfer.h"

namespace {

constexpr int CTRL_N_BYTE = 14;
// select's time-out while connected, in milliseconds.
constexpr int WAIT_MS = 3000;
// Bytes taken from the port at a time.
constexpr int PORT_CHUNK = 100;

MenuItem terminal_items[] = {
    {1, "Communication Setup", 0, 0, 0},
    {1, "Dumb Terminal      ", 0, 0, 0},
    {1, "Advance Transfer Modes", 0, 0, 0},
};
Menu terminal_menu_rec = {
    -1, 6, "Dumb Terminal Emulation Menu", 3, 0, 0, nullptr, 3, terminal_items, {"Enter:Select  Esc:Exit"}, 0};

MenuItem speed_items[PORT_SPEEDS];
Menu speed_menu = {-1, 6, nullptr, PORT_SPEEDS, 0, 0, nullptr, PORT_SPEEDS, speed_items, {}, 0};

MenuItem parity_items[] = {{1, " None ", 0, 0, 0}, {1, " Odd  ", 0, 0, 0}, {1, " Even ", 0, 0, 0}};
Menu parity_menu = {-1, 10, nullptr, 3, 0, 0, nullptr, 3, parity_items, {}, 0};

MenuItem data_items[] = {{1, " 5 ", 0, 0, 0}, {1, " 6 ", 0, 0, 0}, {1, " 7 ", 0, 0, 0}, {1, " 8 ", 0, 0, 0}};
Menu data_menu = {-1, 10, nullptr, 4, 0, 0, nullptr, 4, data_items, {}, 0};

MenuItem stop_items[] = {{1, " 1 ", 0, 0, 0}, {1, " 2 ", 0, 0, 0}};
Menu stop_menu = {-1, 10, nullptr, 2, 0, 0, nullptr, 2, stop_items, {}, 0};

// One yes/no menu record per row, so that each popup opens on its own row's
// last choice.
MenuItem xon_items[] = {{1, "No ", 0, 0, 0}, {1, "Yes", 0, 0, 0}};
Menu xon_menu = {-1, 10, nullptr, 2, 0, 0, nullptr, 2, xon_items, {}, 0};
MenuItem echo_items[] = {{1, "No ", 0, 0, 0}, {1, "Yes", 0, 0, 0}};
Menu echo_menu = {-1, 10, nullptr, 2, 0, 0, nullptr, 2, echo_items, {}, 0};

MenuItem enter_items[] = {{1, "CR-LF", 0, 0, 0}, {1, " CR  ", 0, 0, 0}, {1, " LF  ", 0, 0, 0}, {1, "LF-CR", 0, 0, 0}};
Menu enter_menu = {-1, 10, nullptr, 4, 0, 0, nullptr, 4, enter_items, {}, 0};

// Rows of the setup form, in this order.
enum FormRow { ROW_DEVICE, ROW_SPEED, ROW_PARITY, ROW_DATA, ROW_STOP, ROW_XON, ROW_ECHO, ROW_ENTER, FORM_ROWS };

constexpr int32_t CHOICE_ROW = LIST_CHOICE | LIST_ENDS;
ListRow form_rows[FORM_ROWS] = {
    {LIST_TEXT | LIST_ENDS, " Device Name            ", 1, 0, {}, {}, {}, 0, {}, {}},
    {CHOICE_ROW, " Baud Rate              ", 1, 0, {}, {}, {}, 0, {}, {&speed_menu}},
    {CHOICE_ROW, " Parity                 ", 1, 0, {}, {}, {}, 0, {}, {&parity_menu}},
    {CHOICE_ROW, " Data Bits (5 - 8)      ", 1, 0, {}, {}, {}, 0, {}, {&data_menu}},
    {CHOICE_ROW, " Stop Bits (1 - 2)      ", 1, 0, {}, {}, {}, 0, {}, {&stop_menu}},
    {CHOICE_ROW, " XON/XOFF               ", 1, 0, {}, {}, {}, 0, {}, {&xon_menu}},
    {CHOICE_ROW, " Local Echo             ", 1, 0, {}, {}, {}, 0, {}, {&echo_menu}},
    {CHOICE_ROW, " Send Enter as (CR/LF)  ", 1, 0, {}, {}, {}, 0, {}, {&enter_menu}},
};
SelectList setup_form = {0, -1, 4, FORM_ROWS, "Port Setup", 0, nullptr, {"Enter:Select  Esc:Exit"}, form_rows};

int settings_initialised = 0;

// The line code a form row (from the speed on) shows.
uint8_t *setting_codes(TerminalSettings &s, int row)
{
    switch (row) {
    case ROW_SPEED:
        return &s.speed;
    case ROW_PARITY:
        return &s.parity;
    case ROW_DATA:
        return &s.data_bits;
    case ROW_STOP:
        return &s.stop_bits;
    case ROW_XON:
        return &s.xon_xoff;
    case ROW_ECHO:
        return &s.local_echo;
    default:
        return &s.enter_as;
    }
}

// Fills the form's cells from the settings.
void fill_form()
{
    snprintf(form_rows[ROW_DEVICE].value[0], PORT_DEVICE_CELL + 1, "%-15.15s", terminal_settings.device);
    form_rows[ROW_SPEED].choice[0] = terminal_settings.speed - 1;
    for (int r = ROW_PARITY; r < FORM_ROWS; r++)
        form_rows[r].choice[0] = *setting_codes(terminal_settings, r);
}

// Copies the form's cells back into the settings; the device ends at the
// first space of its cell.
void copy_form_back()
{
    const char *cell = form_rows[ROW_DEVICE].value[0];
    int n = 0;
    while (n < PORT_DEVICE_CELL && cell[n] != '\0' && cell[n] != ' ')
        n++;
    memcpy(terminal_settings.device, cell, n);
    terminal_settings.device[n] = '\0';
    for (int r = ROW_SPEED; r < FORM_ROWS; r++) {
        int choice = form_rows[r].choice[0];
        int count = form_rows[r].menu[0]->count;
        if (choice < 0 || choice >= count)
            continue;
        *setting_codes(terminal_settings, r) = static_cast<uint8_t>(r == ROW_SPEED ? choice + 1 : choice);
    }
}

// True when two settings differ in the device or any line code.
bool settings_differ(const TerminalSettings &a, const TerminalSettings &b)
{
    return strcmp(a.device, b.device) != 0 || a.speed != b.speed || a.parity != b.parity ||
           a.data_bits != b.data_bits || a.stop_bits != b.stop_bits || a.xon_xoff != b.xon_xoff ||
           a.local_echo != b.local_echo || a.enter_as != b.enter_as;
}

// Holds a typed byte for the port, Enter (CR) as the settings say.  False
// when the hold has no room for it (the caller only takes keys while it has).
bool hold_key_byte(PortHold &hold, unsigned char b)
{
    static const char *const enter_bytes[] = {"\r\n", "\r", "\n", "\n\r"};
    if (b == '\r') {
        const char *seq = enter_bytes[terminal_settings.enter_as & 3];
        return port_hold_put(hold, reinterpret_cast<const uint8_t *>(seq), static_cast<int>(strlen(seq)));
    }
    return port_hold_put(hold, &b, 1);
}

// What the dumb terminal holds for the port.
PortHold terminal_hold;

}  // namespace

// Picks the default device from the login entries and the default line codes.
void choose_default_port()
{
    memset(terminal_settings.device, ' ', 11);
    terminal_settings.device[11] = '\0';
    if (text_load("/etc/inittab") >= 0) {
        for (char letter = 'e'; letter <= 'h'; letter++) {
            char pattern[8];
            snprintf(pattern, sizeof pattern, "tty%c??", letter);
            if (text_find(0, pattern) >= 0)
                snprintf(terminal_settings.device, sizeof terminal_settings.device, "/dev/tty%c11", letter);
        }
        text_close(0);
    }
    set_default_line_settings(terminal_settings);
}

// Runs the setup form over the terminal menu.
void port_setup_form()
{
    TerminalSettings before = terminal_settings;
    for (int i = 0; i < PORT_SPEEDS; i++)
        speed_items[i] = {1, speed_list[i], 0, 0, 0};

    uint32_t mark = work_mark();
    for (ListRow &row : form_rows) {
        row.value[0] = cell_alloc(PORT_DEVICE_CELL, 1, work_alloc);
        if (!row.value[0]) {
            work_release(mark);
            return;
        }
    }
    list_open(&setup_form);
    fill_form();
    list_draw_values(&setup_form);
    for (;;) {
        KeyCode key = list_run();
        if (key == KEY_EXIT || key < 0)
            break;
        if (key == KEY_ACCEPT) {
            copy_form_back();
            fill_form();
            list_draw_values(&setup_form);
        }
    }
    copy_form_back();
    work_release(mark);
    list_close();
    for (ListRow &row : form_rows)
        row.value[0] = nullptr;

    if (settings_differ(before, terminal_settings) && port_fd > 0) {
        int fd = port_fd;
        port_fd = -1;
        term_flush(fd, TIO_FLUSH_BOTH);
        device_close(fd);
    }
}

// Connects the port to keyboard and screen until Ctrl-N.  A key the port
// does not take at once (its line stopped by XON/XOFF) is held and sent in
// order when it takes bytes again; keys are taken while the hold has room.
void dumb_terminal()
{
    if (open_port() < 0)
        return;
    terminal_active = 1;
    PortHold &hold = terminal_hold;
    hold.count = 0;
    draw_terminal_screen();
    goto_xy(0, 1);
    for (;;) {
        if (port_del_pending && port_hold_room(hold) >= 1) {
            static const uint8_t del = 0x7F;
            port_del_pending = 0;
            port_hold_put(hold, &del, 1);
        }
        if (hold.count > 0 && port_hold_send(hold) < 0)
            break;
        PortReady ready;
        bool keys = port_hold_room(hold) >= 2;  // Enter may take two bytes
        if (!wait_ready(keys, hold.count > 0, WAIT_MS, ready)) {
            port_failed("select", errno);
            break;
        }
        if (ready.key) {
            unsigned char b;
            ssize_t n = read(key_fd, &b, 1);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;  // the terminal is gone; the menu's next key read ends the program
            if (n == 1) {
                if (b == CTRL_N_BYTE)
                    break;
                hold_key_byte(hold, b);
            }
        }
        if (ready.readable) {
            char buf[PORT_CHUNK];
            ssize_t n = read(port_fd, buf, sizeof buf);
            if (n > 0) {
                if (write_all(term_fd, buf, static_cast<size_t>(n)) != 0)
                    break;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                port_failed("read", n == 0 ? EIO : errno);
                break;
            }
        }
    }
    terminal_active = 0;
    close_port();
}

// Runs the terminal menu.
void terminal_menu()
{
    draw_terminal_screen();
    console_modes_saved = term_get(term_fd, saved_console_modes) == 0;
    if (!settings_initialised) {
        choose_default_port();
        settings_initialised = 1;
    }
    menu_open(&terminal_menu_rec);
    for (;;) {
        int choice = menu_run();
        if (choice == KEY_EXIT || choice < 0)
            break;
        switch (choice) {
        case 0:
            port_setup_form();
            break;
        case 1:
            menu_close();
            dumb_terminal();
            menu_open(&terminal_menu_rec);
            break;
        case 2:
            menu_close();
            transfer_menu();
            draw_terminal_screen();
            menu_open(&terminal_menu_rec);
            break;
        default:
            break;
        }
    }
    menu_close();
    close_port();
    clear_console();
}
