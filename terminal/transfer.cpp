// The advanced transfer modes: the transfer and pattern menus, the pattern
// and file name panels and the transfers themselves.
// Coordinates are absolute screen columns and rows; panel field positions
// are relative to the panel's window.
#include "terminal/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"
#include "screen/keyboard.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/panel.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "terminal/port.h"
#include "terminal/rx_monitor.h"
#include "terminal/term_screen.h"

uint8_t user_pattern[PATTERN_MAX];
int user_pattern_length = 0;
char user_pattern_field[PATTERN_MAX + 1] = "                                        ";
int pattern_input_mode = PATTERN_HEX;
char file_name_field[PATTERN_MAX + 1] = "                                        ";

namespace {

constexpr KeyCode KEY_CTRL_N = 14;
// Bytes read from the file at a time: the far end cannot see the size of the
// program's writes, and large ones keep up with the line.
constexpr int FILE_CHUNK = 65536;
// Milliseconds between two updates of the count; also the longest wait of a
// sending loop, so that the count is shown even while the port takes nothing.
constexpr int COUNT_EVERY_MS = 200;
// How long a file's last bytes may sit in the output queue without any of
// them leaving before the transfer gives up waiting for them, in passes of
// DRAIN_STEP_MS.
constexpr int DRAIN_STEP_MS = 50;
constexpr int DRAIN_STALL_PASSES = 100;

constexpr char HEX_LABEL[] = "Hex codes(3F,...):";
constexpr char TEXT_LABEL[] = "ASCII String     :";
constexpr char PATTERN_ERROR[] = "Input pattern error !";

MenuItem transfer_items[] = {
    {1, "Send Pattern ", 0, 0, 0},
    {1, "Send file    ", 0, 0, 0},
};
Menu transfer_menu_rec = {
    -1, 6, "Advanced Transfer Modes", 2, 0, 0, nullptr, 2, transfer_items, {"Enter:Select  Esc:Exit"}, 0};

MenuItem pattern_items[] = {
    {1, "Send Default Pattern     ", 0, 0, 0},
    {1, "Send User Defined Pattern", 0, 0, 0},
};
Menu pattern_menu_rec = {-1, 6, "Send Pattern Menu", 2, 0, 0, nullptr, 2, pattern_items, {"Enter:Select  Esc:Exit"}, 0};

uint8_t default_pattern[PATTERN_MAX];
char default_pattern_text[PATTERN_MAX + 1];
char no_label[] = "";

PanelField default_row = {PANEL_SHOWN | PANEL_ENDS, no_label, default_pattern_text, nullptr, 0, 0, 0, 0};
EntryPanel default_panel = {
    0, -1, 6, "Default Defined Pattern", {"Enter:Start to Send  Esc:Exit"}, 1, 0, 0, nullptr, &default_row, 1, 0, 0};

PanelField user_row = {PANEL_TEXT | PANEL_ENDS, HEX_LABEL, user_pattern_field, nullptr, 0, 0, 0, 0};
EntryPanel user_panel = {0,
                         -1,
                         6,
                         "User Defined Pattern",
                         {"Enter:Start to Send  Ctrl-D:Change Input Mode  Esc:Exit"},
                         1,
                         0,
                         0,
                         nullptr,
                         &user_row,
                         1,
                         0,
                         0};

PanelField file_row = {PANEL_TEXT | PANEL_ENDS, "Filename:", file_name_field, nullptr, 0, 0, 0, 0};
EntryPanel file_panel = {0, -1, 6, "Send File Name", {"Ctrl-D:Start to send  Esc:Exit"}, 1, 0, 0, nullptr, &file_row,
                         1, 0,  0};

// The frame of a transfer on rows 1 to 4; its texts are written in (0, 44).
void draw_transfer_frame()
{
    Window *frame = window_create(0, 1, 79, 4);
    frame->first_color = COLOR_TEXT;
    frame->second_color = COLOR_BACK;
    set_color(COLOR_TEXT, COLOR_BACK);
    window_draw_frame(frame, FRAME_SINGLE);
    window_release(frame);
    set_color(COLOR_PLAIN, COLOR_BACK);
}

// Writes the settings line on row 3 and returns the column of its count.
int put_settings_line(const char *format, long long value)
{
    char settings[PORT_SETTINGS_TEXT];
    format_port_settings(settings);
    char line[PORT_SETTINGS_TEXT + 48];
    snprintf(line, sizeof line, format, settings, value);
    put_line_at(line, 1, 3);
    return static_cast<int>(strlen(line)) + 1;
}

// Shows count at the count column of row 3.
void put_count(long long count, int column)
{
    char text[24];
    snprintf(text, sizeof text, "%lld", count);
    set_color(COLOR_PLAIN, COLOR_BACK);
    put_line_at(text, column, 3);
}

// Takes a ready key; true when it stops the transfer.
bool key_stops()
{
    KeyCode key = get_key();
    return key == KEY_CTRL_X || key == KEY_CTRL_N;
}

// Feeds ready port input to the monitor; false when the port failed (notice
// shown).
bool take_input()
{
    if (rx_monitor_feed(0) == 0)
        return true;
    port_failed("read", errno);
    return false;
}

// Characters the port still has to send, 0 when the driver cannot say.
int output_queued()
{
    int32_t value = 0;
    if (device_request(port_fd, REQ_OUTPUT_QUEUE, 0, static_cast<int>(sizeof value), &value) < 0)
        return 0;
    return value > 0 ? value : 0;
}

// After a file's last chunk: keeps the monitor and the keyboard going until
// the port's output queue is empty, Ctrl-X or Ctrl-N, or the queue stops
// moving.  False when stopped by a key or when the port failed.
bool drain_output()
{
    int queued = output_queued();
    int stalled = 0;
    while (queued > 0 && stalled < DRAIN_STALL_PASSES) {
        PortReady ready;
        if (!wait_ready(true, false, DRAIN_STEP_MS, ready)) {
            port_failed("select", errno);
            return false;
        }
        if (ready.key && key_stops())
            return false;
        if (ready.readable && !take_input())
            return false;
        int now = output_queued();
        stalled = now < queued ? 0 : stalled + 1;
        queued = now;
    }
    return true;
}

// Closes the port after a file was sent in full: its input is flushed as
// close_port does, but what the driver still has to send is left to it, so
// that the file's last bytes reach the line.  The console gets its modes back.
void close_port_sending()
{
    if (port_fd > 0) {
        int fd = port_fd;
        port_fd = -1;
        term_flush(fd, TIO_FLUSH_IN);
        device_close(fd);
    }
    close_port();
}

// One wait of a sending loop: false when the transfer must end (the port
// failed, a stopping key, input that could not be taken); otherwise writable
// tells whether the port can take more bytes.
bool sending_step(bool writing, bool &writable)
{
    PortReady ready;
    if (!wait_ready(true, writing, COUNT_EVERY_MS, ready)) {
        port_failed("select", errno);
        return false;
    }
    if (ready.key && key_stops())
        return false;
    if (ready.readable && !take_input())
        return false;
    writable = ready.writable;
    return true;
}

// When the running count of a sending loop is shown: on the first pass, then
// every COUNT_EVERY_MS when it changed.
struct CountShown {
    long long value;  // the count on the screen
    int64_t at;       // clock_ms when it was checked last, -1 before the first pass
    int column;       // where it goes on row 3
};

// Shows the running count when it is due and changed.
void show_count_now_and_then(long long value, CountShown &shown)
{
    int64_t now = clock_ms();
    if (shown.at >= 0 && now - shown.at < COUNT_EVERY_MS)
        return;
    shown.at = now;
    if (value != shown.value) {
        put_count(value, shown.column);
        shown.value = value;
    }
}

// Shows the final count when it differs from the one on the screen.
void show_final_count(long long value, CountShown &shown)
{
    if (value != shown.value)
        put_count(value, shown.column);
}

// Opens a file to send: a regular file only.  Returns the descriptor, or -1
// after the notice ("does not exist" when it cannot be opened, the read error
// for a directory, a device or a FIFO).
int open_file_to_send(const char *name)
{
    static char text[PATTERN_MAX + 40];
    int fd = open(host_path(name).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        snprintf(text, sizeof text, "File %s does not exist !", name);
        notice(text);
        return -1;
    }
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (error) {
        close(fd);
        snprintf(text, sizeof text, "File %s read error(errno = %d) !", name, error);
        notice(text);
        return -1;
    }
    return fd;
}

}  // namespace

// Sends the pattern until Ctrl-X or Ctrl-N.  The port is opened before the
// screen is drawn: opening it flushes the console's queues, output included.
// A port that takes nothing (stopped by XON/XOFF) holds the pattern where it
// is: no byte is skipped, the count waits.
void send_pattern(const uint8_t *bytes, int length, int kind)
{
    if (open_port() < 0)
        return;
    draw_terminal_screen();
    draw_transfer_frame();
    put_line_at(kind == 0 ? "Sending default pattern. Press CTRL-X to stop."
                          : "Sending user defined pattern. Press CTRL-X to stop.",
                1, 2);
    CountShown shown = {0, -1, put_settings_line("%s, Length=%lld, Count=", length)};
    rx_monitor_open();

    long long complete = 0;
    int offset = 0;
    for (;;) {
        bool writable = false;
        // An empty pattern never waits for room: there is nothing to write.
        if (!sending_step(length > 0, writable))
            break;
        int del = writable ? port_write_pending_del() : 0;
        if (del < 0)
            break;
        if (writable && del == 0) {
            int n = port_write_some(bytes + offset, length - offset);
            if (n < 0)
                break;
            offset += n;
            if (offset >= length) {
                complete++;
                offset = 0;
            }
        }
        show_count_now_and_then(complete, shown);
    }
    show_final_count(complete, shown);
    rx_monitor_close();
    close_port();
}

// Sends the file once, or until Ctrl-X or Ctrl-N, in blocks of FILE_CHUNK;
// keys and the receive monitor are served between writes.
void send_file(const char *name)
{
    int fd = open_file_to_send(name);
    if (fd < 0)
        return;
    if (open_port() < 0) {
        close(fd);
        return;
    }
    struct stat st;
    long long file_length = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<long long>(st.st_size) : 0;
    draw_terminal_screen();
    draw_transfer_frame();

    char text[PATTERN_MAX + 48];
    snprintf(text, sizeof text, "Sending file %s. Press CTRL-X to stop.", name);
    put_line_at(text, 1, 2);
    CountShown shown = {0, -1, put_settings_line("%s, FileLength=%lld, SendLength=", file_length)};
    rx_monitor_open();

    static uint8_t chunk[FILE_CHUNK];
    int chunk_length = 0, offset = 0;
    bool in_progress = false, sent_all = false;
    int read_error = 0;
    long long sent = 0;
    for (;;) {
        if (!in_progress) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                sent_all = n == 0;
                read_error = n < 0 ? errno : 0;
                break;
            }
            chunk_length = static_cast<int>(n);
            offset = 0;
            in_progress = true;
        }
        bool writable = false;
        if (!sending_step(true, writable))
            break;
        int del = writable ? port_write_pending_del() : 0;
        if (del < 0)
            break;
        if (writable && del == 0) {
            int n = port_write_some(chunk + offset, chunk_length - offset);
            if (n < 0)
                break;
            sent += n;
            offset += n;
            if (offset >= chunk_length)
                in_progress = false;
        }
        show_count_now_and_then(sent, shown);
    }
    show_final_count(sent, shown);
    close(fd);
    bool drained = sent_all && drain_output();
    if (read_error) {
        static char message[PATTERN_MAX + 40];
        snprintf(message, sizeof message, "File %s read error(errno = %d) !", name, read_error);
        notice(message);
    }
    rx_monitor_close();
    if (drained)
        close_port_sending();
    else
        close_port();
}

// The file name panel; the file is checked before it is sent.
void send_file_dialog()
{
    panel_open(&file_panel);
    char name[PATTERN_MAX + 1];
    bool send = false;
    for (;;) {
        KeyCode key = panel_run();
        if (key == KEY_EXIT || key < 0)
            break;
        if (key != KEY_CTRL_D && key != KEY_ACCEPT)
            continue;
        int n = 0;
        for (int i = 0; i < PATTERN_MAX && file_name_field[i] != '\0'; i++)
            if (file_name_field[i] != ' ')
                name[n++] = file_name_field[i];
        name[n] = '\0';
        int fd = n > 0 ? open(host_path(name).c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (fd < 0) {
            static char text[PATTERN_MAX + 32];
            snprintf(text, sizeof text, "File %s does not exist !", name);
            notice(text);
            continue;
        }
        close(fd);
        if (key == KEY_CTRL_D) {
            send = true;
            break;
        }
    }
    panel_close();
    if (send)
        send_file(name);
}

// The user pattern panel; returns the pattern's length or -1.
int edit_user_pattern()
{
    user_row.label = pattern_input_mode == PATTERN_HEX ? HEX_LABEL : TEXT_LABEL;
    panel_open(&user_panel);
    int result = -1;
    for (;;) {
        KeyCode key = panel_run();
        if (key == KEY_EXIT || key < 0)
            break;
        if (key != KEY_CTRL_D && key != KEY_ACCEPT)
            continue;
        uint8_t parsed[PATTERN_MAX];
        int length = pattern_input_mode == PATTERN_HEX ? parse_hex_pattern(user_pattern_field, parsed)
                                                       : parse_text_pattern(user_pattern_field, parsed);
        if (length < 0) {
            notice(PATTERN_ERROR);
            if (key == KEY_ACCEPT)
                break;
            continue;
        }
        if (key == KEY_ACCEPT) {
            memcpy(user_pattern, parsed, PATTERN_MAX);
            user_pattern_length = length;
            result = length;
            break;
        }
        int mode = pattern_input_mode == PATTERN_HEX ? PATTERN_TEXT : PATTERN_HEX;
        if (mode == PATTERN_TEXT && !pattern_fits_text(parsed, length)) {
            notice("Pattern has codes that cannot be typed as text !");
            continue;
        }
        pattern_input_mode = mode;
        user_row.label = mode == PATTERN_HEX ? HEX_LABEL : TEXT_LABEL;
        Window *w = user_panel.window;
        if (!w)
            continue;
        int label_col = user_row.column - 1 - 18;  // its last character two columns before the field
        set_color(w->first_color, w->second_color);
        put_text_at(user_row.label, 18, w->left + label_col, w->top + user_row.row);
        put_text_at(" ", 1, w->left + label_col + 18, w->top + user_row.row);
        show_pattern(mode, parsed, length, user_pattern_field);
        set_color(w->normal_color, COLOR_BACK);
        put_text_at(user_pattern_field, PATTERN_MAX, w->left + user_row.column, w->top + user_row.row);
    }
    panel_close();
    return result;
}

// The pattern menu: the default or the user's pattern.
void pattern_menu()
{
    for (int i = 0; i < PATTERN_MAX; i++) {
        default_pattern[i] = static_cast<uint8_t>(0x30 + i);
        default_pattern_text[i] = static_cast<char>(0x30 + i);
    }
    default_pattern_text[PATTERN_MAX] = '\0';
    menu_open(&pattern_menu_rec);
    for (;;) {
        int choice = menu_run();
        if (choice == KEY_EXIT || choice < 0)
            break;
        if (choice == 0) {
            menu_close();
            panel_open(&default_panel);
            KeyCode key;
            do
                key = panel_run();
            while (key != KEY_EXIT && key != KEY_ACCEPT && key >= 0);
            panel_close();
            if (key == KEY_ACCEPT)
                send_pattern(default_pattern, PATTERN_MAX, 0);
            menu_open(&pattern_menu_rec);
        } else if (choice == 1) {
            int length = edit_user_pattern();
            if (length < 0)
                continue;
            menu_close();
            send_pattern(user_pattern, length, 1);
            menu_open(&pattern_menu_rec);
        }
    }
    menu_close();
}

// The transfer menu: patterns or a file.
void transfer_menu()
{
    menu_open(&transfer_menu_rec);
    for (;;) {
        int choice = menu_run();
        if (choice == KEY_EXIT || choice < 0)
            break;
        if (choice == 0) {
            menu_close();
            draw_terminal_screen();
            pattern_menu();
            draw_terminal_screen();
            menu_open(&transfer_menu_rec);
        } else if (choice == 1) {
            menu_close();
            draw_terminal_screen();
            send_file_dialog();
            menu_open(&transfer_menu_rec);
        }
    }
    menu_close();
}
