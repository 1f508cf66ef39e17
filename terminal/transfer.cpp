// The advanced transfer modes: the transfer and pattern menus, the pattern
// and file name panels, the transfers themselves and the receive monitor.
// Coordinates are absolute screen columns and rows; panel field positions
// are relative to the panel's window.
#include "terminal/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/select.h>
#include <unistd.h>

#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"
#include "screen/menu.h"
#include "screen/msgbox.h"
#include "screen/panel.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "terminal/emulation.h"
#include "terminal/port.h"

uint8_t user_pattern[PATTERN_MAX];
int user_pattern_length = 0;
char user_pattern_field[PATTERN_MAX + 1] = "                                        ";
int pattern_input_mode = PATTERN_HEX;
char file_name_field[PATTERN_MAX + 1] = "                                        ";
RxMonitor rx_monitor;

namespace {

constexpr KeyCode KEY_CTRL_N = 14;
// Text length after which the hexadecimal display takes no further code.
constexpr int HEX_SHOWN_MAX = 36;
// Bytes read from the file at a time.
constexpr int FILE_CHUNK = 128;
// Loop passes between two updates of the count.
constexpr int COUNT_PASSES = 100;
// select's time-out during a transfer, in seconds.
constexpr int WAIT_SECONDS = 3;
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
Menu transfer_menu_rec = {-1, 6, "Advanced Transfer Modes", 2, 0, 0, nullptr, 2, transfer_items,
                          {"Enter:Select  Esc:Exit"}, 0};

MenuItem pattern_items[] = {
    {1, "Send Default Pattern     ", 0, 0, 0},
    {1, "Send User Defined Pattern", 0, 0, 0},
};
Menu pattern_menu_rec = {-1, 6, "Send Pattern Menu", 2, 0, 0, nullptr, 2, pattern_items,
                         {"Enter:Select  Esc:Exit"}, 0};

uint8_t default_pattern[PATTERN_MAX];
char default_pattern_text[PATTERN_MAX + 1];
char no_label[] = "";

PanelField default_row = {PANEL_SHOWN | PANEL_ENDS, no_label, default_pattern_text, nullptr, 0, 0, 0, 0};
EntryPanel default_panel = {0, -1, 6, "Default Defined Pattern", {"Enter:Start to Send  Esc:Exit"}, 1, 0, 0,
                            nullptr, &default_row, 1, 0, 0};

PanelField user_row = {PANEL_TEXT | PANEL_ENDS, HEX_LABEL, user_pattern_field, nullptr, 0, 0, 0, 0};
EntryPanel user_panel = {0, -1, 6, "User Defined Pattern",
                         {"Enter:Start to Send  Ctrl-D:Change Input Mode  Esc:Exit"}, 1, 0, 0, nullptr,
                         &user_row, 1, 0, 0};

PanelField file_row = {PANEL_TEXT | PANEL_ENDS, "Filename:", file_name_field, nullptr, 0, 0, 0, 0};
EntryPanel file_panel = {0, -1, 6, "Send File Name", {"Ctrl-D:Start to send  Esc:Exit"}, 1, 0, 0, nullptr,
                         &file_row, 1, 0, 0};

// Value of a hexadecimal digit, -1 for any other character.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes text at (x, y), cut so that it stays left of column 79.
void put_line_at(const char *text, int x, int y)
{
    int n = static_cast<int>(strlen(text));
    if (n > 79 - x)
        n = 79 - x;
    if (n > 0)
        put_text_at(text, n, x, y);
}

// Tells the user that the port failed during a transfer.
void port_failed(const char *what, int error)
{
    static char text[PORT_DEVICE_MAX + 40];
    snprintf(text, sizeof text, "%s %s error(errno = %d) !", terminal_settings.device, what, error);
    notice(text);
}

// The frame of a transfer on rows 1 to 4; its texts are written in (0, 44).
void draw_transfer_frame()
{
    Window *frame = window_create(0, 1, 79, 4);
    if (frame) {
        frame->first_color = COLOR_TEXT;
        frame->second_color = COLOR_BACK;
        set_color(COLOR_TEXT, COLOR_BACK);
        window_draw_frame(frame, FRAME_SINGLE);
        window_release(frame);
    }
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

// What a wait on keyboard and port found.
struct Ready {
    bool key, readable, writable;
};

// Waits up to ms for a key, for port input and (when writing) for room in the
// port.  False when select failed for another reason than a signal.
bool wait_ready(bool writing, int ms, Ready &ready)
{
    ready = {false, false, false};
    fd_set rd, wr;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_SET(key_fd, &rd);
    FD_SET(port_fd, &rd);
    if (writing)
        FD_SET(port_fd, &wr);
    struct timeval wait = {ms / 1000, (ms % 1000) * 1000};
    int count = (key_fd > port_fd ? key_fd : port_fd) + 1;
    int n = select(count, &rd, writing ? &wr : nullptr, nullptr, &wait);
    if (n < 0)
        return errno == EINTR;
    if (n > 0) {
        ready.key = FD_ISSET(key_fd, &rd);
        ready.readable = FD_ISSET(port_fd, &rd);
        ready.writable = writing && FD_ISSET(port_fd, &wr);
    }
    return true;
}

// Takes a ready key; true when it stops the transfer.
bool key_stops()
{
    KeyCode key = get_key();
    return key == KEY_CTRL_X || key == KEY_CTRL_N;
}

// Writes count bytes to the port.  Returns what the driver took (0 when it
// was full), or -1 when the port failed (notice shown).
int port_write(const uint8_t *bytes, int count)
{
    ssize_t n = write(port_fd, bytes, static_cast<size_t>(count));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    port_failed("write", errno);
    return -1;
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
        Ready ready;
        if (!wait_ready(false, DRAIN_STEP_MS, ready)) {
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

// A byte as the monitor shows it: control characters become dots, so that
// what the far end sends cannot move the cursor or drive the console.
char shown_byte(uint8_t b)
{
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0))
        return '.';
    return static_cast<char>(b);
}

// Ends the monitor's current line: the next row (row 8 after row 21) is
// blanked and the position goes to its start.
void rx_next_line()
{
    rx_monitor.column = RX_FIRST_COL;
    rx_monitor.row = rx_monitor.row >= RX_LAST_ROW ? RX_FIRST_ROW : rx_monitor.row + 1;
    put_text_at(blank_line, RX_LAST_COL - RX_FIRST_COL + 1, RX_FIRST_COL, rx_monitor.row);
}

}  // namespace

// Reads the field as hexadecimal codes separated by commas.
int parse_hex_pattern(const char *field, uint8_t *pattern)
{
    memset(pattern, ' ', PATTERN_MAX);
    int value = 0, length = 0;
    bool pending = false;
    for (int i = 0; i <= PATTERN_MAX; i++) {
        char c = i < PATTERN_MAX ? field[i] : '\0';
        if (c == ' ')
            continue;
        int digit = hex_digit(c);
        if (digit >= 0) {
            // Kept from growing past 256: any such value is refused anyway.
            value = value >= 256 ? 256 : value * 16 + digit;
            pending = true;
            continue;
        }
        if (c != ',' && c != '\0')
            return -1;
        if (c == '\0' && !pending)
            break;
        if (value >= 256 || length >= PATTERN_MAX)
            return -1;
        pattern[length++] = static_cast<uint8_t>(value);
        value = 0;
        pending = false;
        if (c == '\0')
            break;
    }
    return length;
}

// Takes the field's characters other than spaces as the pattern.
int parse_text_pattern(const char *field, uint8_t *pattern)
{
    int length = 0;
    for (int i = 0; i < PATTERN_MAX && field[i] != '\0'; i++)
        if (field[i] != ' ')
            pattern[length++] = static_cast<uint8_t>(field[i]);
    return length;
}

// Writes the pattern into the field in the given mode.
void show_pattern(int mode, const uint8_t *pattern, int length, char *field)
{
    memset(field, ' ', PATTERN_MAX);
    field[PATTERN_MAX] = '\0';
    if (mode == PATTERN_TEXT) {
        for (int i = 0; i < length && i < PATTERN_MAX; i++)
            field[i] = static_cast<char>(pattern[i]);
        return;
    }
    int at = 0;
    for (int i = 0; i < length; i++) {
        char code[3];
        snprintf(code, sizeof code, "%02x", pattern[i]);
        if (i > 0)
            field[at++] = ',';
        field[at++] = code[0];
        field[at++] = code[1];
        if (at >= HEX_SHOWN_MAX)
            break;
    }
}

// True when text mode can hold every byte of the pattern.
int pattern_fits_text(const uint8_t *pattern, int length)
{
    for (int i = 0; i < length; i++)
        if (pattern[i] <= 0x20 || pattern[i] == 0x7F)
            return 0;
    return 1;
}

// Draws the receive monitor and empties it.
void rx_monitor_open()
{
    put_line_at("Received data monitor:", 0, 6);
    Window *w = window_create(0, 7, 79, 22);
    set_color(COLOR_PLAIN, COLOR_BACK);
    fill_region(0, 7, 79, 22, ' ');
    if (w) {
        w->first_color = COLOR_PLAIN;
        w->second_color = COLOR_BACK;
        window_draw_frame(w, FRAME_SINGLE);
        window_release(w);
    }
    rx_monitor.fill = 0;
    rx_monitor.column = RX_FIRST_COL;
    rx_monitor.row = RX_FIRST_ROW;
}

// Shows received bytes from the monitor's position on.
void rx_monitor_show(const uint8_t *bytes, int count)
{
    char line[RX_LAST_COL + 1];
    int n = 0;
    int start = rx_monitor.column;
    set_color(COLOR_PLAIN, COLOR_BACK);
    for (int i = 0; i < count; i++) {
        uint8_t b = bytes[i];
        bool ends = false;
        if (b == '\r' || b == '\n') {
            uint8_t pair = b == '\r' ? '\n' : '\r';
            if (i + 1 < count && bytes[i + 1] == pair)
                i++;
            ends = true;
        } else if (b == '\t') {
            int stop = (rx_monitor.column + 7) / 8 * 8 + 1;
            if (stop > RX_LAST_COL) {
                ends = true;
            } else {
                while (rx_monitor.column < stop) {
                    line[n++] = ' ';
                    rx_monitor.column++;
                }
            }
        } else {
            line[n++] = shown_byte(b);
            rx_monitor.column++;
            ends = rx_monitor.column > RX_LAST_COL;
        }
        if (ends) {
            if (n > 0)
                put_text_at(line, n, start, rx_monitor.row);
            rx_next_line();
            n = 0;
            start = rx_monitor.column;
        }
    }
    if (n > 0)
        put_text_at(line, n, start, rx_monitor.row);
}

// Takes port input into the buffer and shows it once the buffer is full.
int rx_monitor_feed(int final)
{
    if (!final) {
        ssize_t n = read(port_fd, rx_monitor.buffer + rx_monitor.fill,
                         static_cast<size_t>(RX_BUFFER - rx_monitor.fill));
        if (n < 0)
            return errno == EAGAIN || errno == EINTR ? 0 : -1;
        if (n == 0) {
            errno = EIO;  // the port's far side is gone
            return -1;
        }
        rx_monitor.fill += static_cast<int>(n);
        if (rx_monitor.fill < RX_BUFFER)
            return 0;
    }
    rx_monitor_show(rx_monitor.buffer, rx_monitor.fill);
    rx_monitor.fill = 0;
    return 0;
}

// Shows what is still buffered.
void rx_monitor_close()
{
    rx_monitor_feed(1);
}

// One wait of a sending loop: false when the transfer must end (the port
// failed, a stopping key, input that could not be taken); otherwise writable
// tells whether the port can take more bytes.
bool sending_step(bool writing, bool &writable)
{
    Ready ready;
    if (!wait_ready(writing, WAIT_SECONDS * 1000, ready)) {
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

// Shows a running count every COUNT_PASSES passes of a sending loop when it
// changed since it was last shown.
void show_count_now_and_then(long long value, long long &shown, int &passes, int col)
{
    if (passes++ % COUNT_PASSES == 0 && value != shown) {
        put_count(value, col);
        shown = value;
    }
}

// Sends the pattern until Ctrl-X or Ctrl-N.  The port is opened before the
// screen is drawn: opening it flushes the console's queues, output included.
void send_pattern(const uint8_t *bytes, int length, int kind)
{
    if (open_port() < 0)
        return;
    draw_terminal_screen();
    draw_transfer_frame();
    put_line_at(kind == 0 ? "Sending default pattern. Press CTRL-X to stop."
                          : "Sending user defined pattern. Press CTRL-X to stop.",
                1, 2);
    int count_col = put_settings_line("%s, Length=%lld, Count=", length);
    rx_monitor_open();

    long long complete = 0, shown = 0;
    int offset = 0, passes = 0;
    for (;;) {
        bool writable = false;
        // An empty pattern never waits for room: there is nothing to write.
        if (!sending_step(length > 0, writable))
            break;
        if (writable) {
            int n = port_write(bytes + offset, length - offset);
            if (n < 0)
                break;
            offset += n;
            if (offset >= length) {
                complete++;
                offset = 0;
            }
        }
        show_count_now_and_then(complete, shown, passes, count_col);
    }
    if (complete != shown)
        put_count(complete, count_col);
    rx_monitor_close();
    close_port();
}

// Sends the file once, or until Ctrl-X or Ctrl-N.
void send_file(const char *name)
{
    if (open_port() < 0)
        return;
    int fd = open(host_path(name).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        static char text[PATTERN_MAX + 32];
        snprintf(text, sizeof text, "File %s does not exist !", name);
        close_port();
        notice(text);
        return;
    }
    draw_terminal_screen();
    draw_transfer_frame();
    off_t end = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    long long file_length = end > 0 ? static_cast<long long>(end) : 0;

    char text[PATTERN_MAX + 48];
    snprintf(text, sizeof text, "Sending file %s. Press CTRL-X to stop.", name);
    put_line_at(text, 1, 2);
    int count_col = put_settings_line("%s, FileLength=%lld, SendLength=", file_length);
    rx_monitor_open();

    uint8_t chunk[FILE_CHUNK];
    int chunk_length = 0, offset = 0, passes = 0;
    bool in_progress = false, sent_all = false;
    int read_error = 0;
    long long sent = 0, shown = 0;
    for (;;) {
        if (!in_progress) {
            ssize_t n = read(fd, chunk, sizeof chunk);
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
        if (writable) {
            int n = port_write(chunk + offset, chunk_length - offset);
            if (n < 0)
                break;
            sent += n;
            offset += n;
            if (offset >= chunk_length)
                in_progress = false;
        }
        show_count_now_and_then(sent, shown, passes, count_col);
    }
    if (sent != shown)
        put_count(sent, count_col);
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
