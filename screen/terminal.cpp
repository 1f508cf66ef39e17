// The terminal: raw mode, cursor, colours, text output and the screen
// image.  Cursor offsets are row * 160 + column * 2 into screen_image
// (two bytes a cell); all other coordinates are columns and rows.
#include "screen/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/signals.h"
#include "platform/termio.h"

int term_fd = 0;
int key_fd = 0;
int current_color[2] = {0, 0};
ScreenCell screen_image[SCREEN_ROWS * SCREEN_COLS];
char blank_line[SCREEN_COLS + 1];

namespace {

int cursor_offset = 0;
uint8_t saved_min = 1;
bool term_opened = false;
bool raw_entered = false;
TermModes modes_at_start;

constexpr int IMAGE_BYTES = SCREEN_ROWS * SCREEN_COLS * 2;

// The fonts of the AT386 console: text, and the PC line-drawing bytes.
constexpr int FONT_TEXT = 10;
constexpr int FONT_GRAPHICS = 12;

// Writes bytes to the terminal; the result is not checked.
void out(const void *bytes, size_t n)
{
    if (n > 0) {
        ssize_t r = write(term_fd, bytes, n);
        (void)r;
    }
}

// Puts the terminal back as it was before raw mode; safe in a signal handler.
void fault_cleanup()
{
    static const char reset[] = "\033[0m\033[0m\033c";
    ssize_t r = write(term_fd, reset, sizeof reset - 1);
    (void)r;
    if (raw_entered)
        term_set(term_fd, modes_at_start);
}

// Sets VMIN and VTIME of the terminal.
void set_read_timing(uint8_t vmin, uint8_t vtime)
{
    TermModes m;
    if (term_get(term_fd, m) != 0)
        return;
    m.cc[TIO_VMIN] = vmin;
    m.cc[TIO_VTIME] = vtime;
    term_set(term_fd, m);
}

// Appends ESC [ n m to buf, n with one or two digits.
int append_sgr(char *buf, int n)
{
    int len = 0;
    buf[len++] = '\033';
    buf[len++] = '[';
    if (n >= 10)
        buf[len++] = static_cast<char>('0' + (n / 10) % 10);
    buf[len++] = static_cast<char>('0' + n % 10);
    buf[len++] = 'm';
    return len;
}

// Sends one collected run in its font, then in the caller's colours.
void flush_run(const char *run, int len, bool graphics, int f, int s)
{
    if (len == 0)
        return;
    set_color(COLOR_PLAIN, graphics ? FONT_GRAPHICS : FONT_TEXT);
    set_color(f, s);
    out(run, len);
}

// True when (x, y) is a cell of the screen.
bool on_screen(int x, int y)
{
    return x >= 0 && x < SCREEN_COLS && y >= 0 && y < SCREEN_ROWS;
}

// Clips a rectangle to the screen; false when nothing of it is left.
bool clip_to_screen(int &left, int &top, int &right, int &bottom)
{
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (right > SCREEN_COLS - 1)
        right = SCREEN_COLS - 1;
    if (bottom > SCREEN_ROWS - 1)
        bottom = SCREEN_ROWS - 1;
    return left <= right && top <= bottom;
}

}  // namespace

// Opens the device of standard input as term_fd and checks TERM.
void check_terminal()
{
    const char *name = term_device_name(0);
    int fd = -1;
    if (name[0] != '\0')
        fd = open(name, O_RDWR | O_NOCTTY);
    else
        errno = ENOTTY;
    if (fd < 0) {
        perror("ERROR open tty error");
        exit(-1);
    }
    term_fd = fd;

    const char *term = getenv("TERM");
    if (term && (strcmp(term, "ansi") == 0 || strcmp(term, "vt100") == 0 || strcmp(term, "scoansi") == 0 ||
                 strncmp(term, "AT386", 5) == 0))
        return;
    printf("\n\nSupport terminal types: ansi, vt100 and AT386\n\n");
    printf("\tPress ENTER to continue anyway or DEL to exit...");
    fflush(stdout);
    // Whatever is read, or if the read is interrupted, start-up goes on.
    char c;
    ssize_t r = read(key_fd, &c, 1);
    (void)r;
}

// Turns off canonical input and echo; the first call keeps the modes to restore.
void term_set_raw()
{
    TermModes m;
    if (term_get(term_fd, m) != 0)
        return;
    if (!raw_entered) {
        modes_at_start = m;
        raw_entered = true;
        signal_set_fault_cleanup(fault_cleanup);
    }
    m.lflag &= ~(TIO_ICANON | TIO_ECHO);
    saved_min = m.cc[TIO_VMIN];
    m.cc[TIO_VMIN] = 1;
    term_set(term_fd, m);
}

// Turns canonical input, echo and the signal keys back on.
void term_set_cooked()
{
    // The modes found when raw mode was first entered come back exactly; the
    // fixed flags below are only for a terminal whose modes were never saved.
    if (raw_entered) {
        term_set(term_fd, modes_at_start);
        return;
    }
    TermModes m;
    if (term_get(term_fd, m) != 0)
        return;
    m.iflag |= TIO_BRKINT | TIO_ICRNL;
    m.oflag |= TIO_OPOST | TIO_ONLCR;
    m.cflag |= TIO_CREAD;
    m.lflag |= TIO_ISIG | TIO_ICANON | TIO_ECHO;
    m.cc[TIO_VTIME] = 0;
    m.cc[TIO_VMIN] = saved_min;
    term_set(term_fd, m);
}

// Reads return after 0.2 s without a byte.
void term_set_timed_read()
{
    set_read_timing(0, 2);
}

// Reads wait for one byte.
void term_set_blocking_read()
{
    set_read_timing(1, 0);
}

// Opens the terminal, enters raw mode and clears the screen.
void term_open()
{
    check_terminal();
    term_opened = true;
    term_set_raw();
    memset(blank_line, ' ', SCREEN_COLS);
    blank_line[SCREEN_COLS] = '\0';
    set_color(COLOR_PLAIN, COLOR_PLAIN);
    clear_screen();
    goto_xy(0, 0);
}

// Clears the screen in the default colours, restores the modes and closes the terminal.
void term_close()
{
    set_color(COLOR_PLAIN, COLOR_PLAIN);
    clear_screen();
    if (!term_opened)
        return;
    term_set_cooked();
    term_opened = false;
    raw_entered = false;
    signal_set_fault_cleanup(nullptr);
    if (term_fd > 2)
        close(term_fd);
    term_fd = 0;
}

// Moves the cursor to column x, row y.
void goto_xy(int x, int y)
{
    cursor_offset = y * 160 + x * 2;
    char seq[8] = {'\033',
                   '[',
                   static_cast<char>('0' + (y + 1) / 10),
                   static_cast<char>('0' + (y + 1) % 10),
                   ';',
                   static_cast<char>('0' + (x + 1) / 10),
                   static_cast<char>('0' + (x + 1) % 10),
                   'H'};
    out(seq, sizeof seq);
}

// The cursor as row * 160 + column * 2.
int get_cursor_offset()
{
    return cursor_offset;
}

// Moves the cursor to an offset of get_cursor_offset.
void set_cursor_offset(int offset)
{
    goto_xy((offset % 160) / 2, offset / 160);
}

// Sends the SGR pair (second below 0: only first).
void set_color(int first, int second)
{
    current_color[0] = first;
    current_color[1] = second;
    char buf[16];
    int len = append_sgr(buf, first);
    if (second >= 0)
        len += append_sgr(buf + len, second);
    out(buf, len);
}

// Clears the screen and the image in the first colour.
void clear_screen()
{
    for (ScreenCell &c : screen_image) {
        c.ch = ' ';
        c.attr = static_cast<uint8_t>(current_color[0]);
    }
    cursor_offset = 0;
    out("\033c", 2);
}

// Writes count bytes at the cursor in the current colours, graphics bytes in the line font.
int put_text(const char *text, int count)
{
    if (count <= 0)
        return 0;
    int f = current_color[0];
    int s = current_color[1];
    char run[SCREEN_COLS];
    int len = 0;
    bool graphics = false;
    for (int i = 0; i < count; i++) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        bool g = b >= 176;
        if (len > 0 && (g != graphics || len == SCREEN_COLS)) {
            flush_run(run, len, graphics, f, s);
            len = 0;
        }
        graphics = g;
        run[len++] = static_cast<char>(g ? b - 128 : b);
        if (cursor_offset >= 0 && cursor_offset + 1 < IMAGE_BYTES) {
            ScreenCell &cell = screen_image[cursor_offset / 2];
            cell.ch = b;
            cell.attr = static_cast<uint8_t>(f);
        }
        cursor_offset += 2;
    }
    flush_run(run, len, graphics, f, s);
    if (graphics)
        set_color(COLOR_PLAIN, FONT_TEXT);
    current_color[0] = f;
    current_color[1] = s;
    return count * 2;
}

// Writes count bytes at (x, y).
void put_text_at(const char *text, int count, int x, int y)
{
    goto_xy(x, y);
    put_text(text, count);
}

// The character byte of a cell, 0 off the screen.
uint8_t char_at(int x, int y)
{
    return on_screen(x, y) ? screen_image[y * SCREEN_COLS + x].ch : 0;
}

// Writes cells from (x, y), each run of one attribute in that colour on blue.
void draw_cells(int x, int y, int count, const ScreenCell *cells)
{
    goto_xy(x, y);
    char run[SCREEN_COLS];
    int len = 0;
    int attr = -1;
    for (int i = 0; i < count; i++) {
        if (len > 0 && (cells[i].attr != attr || len == SCREEN_COLS)) {
            set_color(attr ? attr : COLOR_TEXT, COLOR_BACK);
            put_text(run, len);
            len = 0;
        }
        attr = cells[i].attr;
        run[len++] = static_cast<char>(cells[i].ch);
    }
    if (len > 0) {
        set_color(attr ? attr : COLOR_TEXT, COLOR_BACK);
        put_text(run, len);
    }
}

// Writes a rectangle of the image again; cursor and colours stay.
void redraw_region(int left, int top, int right, int bottom)
{
    int offset = cursor_offset;
    int f = current_color[0];
    int s = current_color[1];
    if (clip_to_screen(left, top, right, bottom)) {
        for (int y = top; y <= bottom; y++)
            draw_cells(left, y, right - left + 1, &screen_image[y * SCREEN_COLS + left]);
    }
    set_color(f, s);
    set_cursor_offset(offset);
}

// Copies a rectangle of the image (blank cells off the screen).
void save_region(int left, int top, int right, int bottom, ScreenCell *dest)
{
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            *dest++ = on_screen(x, y) ? screen_image[y * SCREEN_COLS + x] : ScreenCell{' ', 0};
}

// Draws saved cells back into a rectangle, clipped to the screen.
void restore_region(int left, int top, int right, int bottom, const ScreenCell *src)
{
    int width = right - left + 1;
    for (int y = top; y <= bottom; y++, src += width) {
        if (y < 0 || y >= SCREEN_ROWS)
            continue;
        int l = left, r = right;
        const ScreenCell *from = src;
        if (l < 0) {
            from -= l;
            l = 0;
        }
        if (r > SCREEN_COLS - 1)
            r = SCREEN_COLS - 1;
        if (l <= r)
            draw_cells(l, y, r - l + 1, from);
    }
}

// Fills a rectangle with ch in the current colours.
void fill_region(int left, int top, int right, int bottom, uint8_t ch)
{
    char row[SCREEN_COLS];
    int width = right - left + 1;
    if (width > SCREEN_COLS)
        width = SCREEN_COLS;
    if (width <= 0)
        return;
    memset(row, ch, width);
    for (int y = top; y <= bottom; y++)
        put_text_at(row, width, left, y);
}

// Moves the image of a rectangle up one row and redraws it.
void scroll_region_up(int left, int top, int right, int bottom)
{
    int l = left, t = top, r = right, b = bottom;
    if (!clip_to_screen(l, t, r, b))
        return;
    for (int y = t; y < b; y++)
        memmove(&screen_image[y * SCREEN_COLS + l], &screen_image[(y + 1) * SCREEN_COLS + l],
                (r - l + 1) * sizeof(ScreenCell));
    redraw_region(left, top, right, bottom);
}
