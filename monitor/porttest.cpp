// The port test of a board: the pattern and its check, the verdict and the
// report (pure), and the screen that runs the test on the board's ports.
// Row and column numbers are those of the grid's window.
#include "monitor/porttest.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "config/boards.h"
#include "monitor/help.h"
#include "monitor/keywait.h"
#include "platform/clock.h"
#include "platform/command.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "platform/termio.h"
#include "platform/write_all.h"
#include "screen/grid.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "system/flags.h"
#include "system/ports.h"
#include "system/workbuf.h"

const char PORTTEST_REPORT[] = "/tmp/porttest.ruva";

// The step of port p's pattern.
int pattern_step(int port)
{
    return 2 * port + 1;
}

// Byte index of a pattern.
uint8_t pattern_byte(int step, int64_t index)
{
    return static_cast<uint8_t>(static_cast<uint64_t>(index) * static_cast<uint64_t>(step));
}

// Starts a check.
void check_start(PatternCheck &check, bool parity_on)
{
    check = PatternCheck{};
    check.parity_on = parity_on;
}

namespace {

// True when d is the step of one of a board's ports.
bool valid_step(int d)
{
    return d % 2 == 1 && d <= pattern_step(PORTS_PER_BOARD - 1);
}

// A data byte (after the parity marking is taken off).  Returns true for the
// probe.
bool check_data(PatternCheck &c, uint8_t b)
{
    c.received++;
    if (c.state == 0) {
        c.first = b;
        c.state = 1;
        return false;
    }
    if (c.state == 1) {
        int d = static_cast<uint8_t>(b - c.first);
        if (!valid_step(d)) {
            // One of the two is not the pattern: the older goes.
            c.corrupted++;
            c.first = b;
            return false;
        }
        c.step = d;
        c.state = 2;
        c.expected = static_cast<uint8_t>(b + d);
        return b == 0;
    }
    if (c.pending) {
        uint8_t p = c.pending_byte;
        c.pending = false;
        if (b == static_cast<uint8_t>(c.expected + c.step)) {
            // The byte before took its place in the sequence but was wrong.
            c.corrupted++;
            c.expected = static_cast<uint8_t>(b + c.step);
            return b == 0;
        }
        if (b == static_cast<uint8_t>(p + c.step)) {
            // The sequence jumped: characters were lost before p.
            c.expected = static_cast<uint8_t>(b + c.step);
            return b == 0;
        }
        c.corrupted++;
        c.expected = static_cast<uint8_t>(c.expected + c.step);
    }
    if (b == c.expected) {
        c.expected = static_cast<uint8_t>(b + c.step);
        return b == 0;
    }
    c.pending = true;
    c.pending_byte = b;
    return false;
}

// A character marked bad by the line: it takes its place in the sequence.
void check_marked(PatternCheck &c)
{
    c.received++;
    if (c.parity_on)
        c.parity++;
    else
        c.framing++;
    if (c.state != 2)
        return;
    if (c.pending) {
        c.pending = false;
        c.corrupted++;
        c.expected = static_cast<uint8_t>(c.expected + c.step);
    }
    c.expected = static_cast<uint8_t>(c.expected + c.step);
}

}  // namespace

// Takes one byte read from the port.
bool check_byte(PatternCheck &check, uint8_t byte)
{
    if (check.mark == 1) {
        if (byte == 0) {
            check.mark = 2;
            return false;
        }
        check.mark = 0;
        if (byte == 0377)
            return check_data(check, 0377);
        // A lone 0377 (no marking after all): both are data.
        check_data(check, 0377);
        return check_data(check, byte);
    }
    if (check.mark == 2) {
        check.mark = 0;
        check_marked(check);
        return false;
    }
    if (byte == 0377) {
        check.mark = 1;
        return false;
    }
    return check_data(check, byte);
}

// Ends a check.
void check_finish(PatternCheck &check)
{
    if (check.mark == 1)
        check_data(check, 0377);
    check.mark = 0;
    if (check.pending) {
        check.pending = false;
        check.corrupted++;
    }
}

// The sender a check is in step with.
int check_sender(const PatternCheck &check)
{
    return check.state == 2 ? (check.step - 1) / 2 : -1;
}

// Lost characters of a port.
int64_t lost_characters(int64_t sender_sent, int64_t received)
{
    return sender_sent > received ? sender_sent - received : 0;
}

// The verdict of a port.
bool port_verdict(const PortFigures &f, char *text, int capacity)
{
    const char *reason = nullptr;
    long long n = 0;
    if (!f.opened)
        reason = "open error";
    else if (f.received == 0)
        reason = "no data";
    else if (f.sender < 0)
        reason = "no pattern";
    else if (f.lost > 0)
        reason = "lost", n = f.lost;
    else if (f.corrupted > 0)
        reason = "corrupt", n = f.corrupted;
    else if (f.parity > 0)
        reason = "parity", n = f.parity;
    else if (f.framing > 0)
        reason = "framing", n = f.framing;
    if (!reason) {
        snprintf(text, static_cast<size_t>(capacity), "PASS");
        return true;
    }
    if (n > 0)
        snprintf(text, static_cast<size_t>(capacity), "FAIL %s %lld", reason, n);
    else
        snprintf(text, static_cast<size_t>(capacity), "FAIL %s", reason);
    return false;
}

// The verdict cut to a cell.
void verdict_cell(const PortFigures &f, char *text, int capacity)
{
    char full[64];
    port_verdict(f, full, sizeof full);
    if (static_cast<int>(strlen(full)) >= capacity) {
        char *space = strrchr(full, ' ');
        if (space)
            *space = '\0';
    }
    snprintf(text, static_cast<size_t>(capacity), "%s", full);
}

// The round-trip cell.
void format_rtt(const PortFigures &f, char *text, int capacity)
{
    if (f.rtt_count <= 0)
        snprintf(text, static_cast<size_t>(capacity), "-");
    else
        snprintf(text, static_cast<size_t>(capacity), "%lld/%lld/%lld", static_cast<long long>(f.rtt_min),
                 static_cast<long long>(f.rtt_sum / f.rtt_count), static_cast<long long>(f.rtt_max));
}

// The text of a report.
std::string porttest_report(const ReportHeader &h, const char *const names[], const PortFigures figures[], int ports)
{
    std::string out;
    char line[256];
    snprintf(line, sizeof line, "RUVA port test\nDate: %s\nBoard: #%d Type: %s\nSettings: %s\nTime: %d sec\n\n",
             h.date.c_str(), h.board, h.type.c_str(), h.settings.c_str(), h.seconds);
    out += line;
    snprintf(line, sizeof line, "%-10s %8s %8s %6s %7s %6s %7s %-13s %s\n", "Port", "Sent", "Received", "Lost",
             "Corrupt", "Parity", "Framing", "RTT ms", "Result");
    out += line;
    int passed = 0;
    for (int p = 0; p < ports; p++) {
        const PortFigures &f = figures[p];
        char rtt[40], verdict[40];
        format_rtt(f, rtt, sizeof rtt);
        passed += port_verdict(f, verdict, sizeof verdict);
        snprintf(line, sizeof line, "%-10s %8lld %8lld %6lld %7lld %6lld %7lld %-13s %s\n", names[p],
                 static_cast<long long>(f.sent), static_cast<long long>(f.received), static_cast<long long>(f.lost),
                 static_cast<long long>(f.corrupted), static_cast<long long>(f.parity),
                 static_cast<long long>(f.framing), rtt, verdict);
        out += line;
    }
    snprintf(line, sizeof line, "\n%d of %d ports passed\n", passed, ports);
    out += line;
    return out;
}

namespace {

constexpr int TEST_COLUMNS = 8;

// Cell widths: device, sent, received, lost, corrupted, parity/framing,
// round trip, result.
constexpr int test_widths[TEST_COLUMNS] = {10, 6, 6, 5, 5, 6, 9, 14};

// Headings of the columns, two rows.
const char *const test_headings[2][TEST_COLUMNS] = {
    {" Device", "  Sent", "  Recv", " Lost", " Corr", "Par/Fr", " RTT ms", " Result"},
    {"  name", "", "", "", "", "", "min/av/mx", ""},
};

// The test's line: 38400 8N1 without flow control.
constexpr uint32_t TEST_SPEED = TIO_B38400;
constexpr int TEST_CHARS_PER_SECOND = 3840;  // start, 8 data bits, stop
constexpr const char TEST_SETTINGS[] = "38400 baud, 8 data bits, no parity, 1 stop bit, no flow control";

// How long before the end the ports stop sending, so that what is on the
// way arrives within the test time.
constexpr int DRAIN_MS = 500;

// A port of the running test.
struct TestPort {
    int fd;           // -1 when it could not be opened
    TermModes saved;  // its settings before the test
    int64_t sent;
    PatternCheck check;
    bool probe_out;    // a probe was sent and has not arrived
    int64_t probe_ms;  // when
    PortFigures fig;
};

struct TestState {
    int board;
    int ports;
    int seconds;
    TestPort port[PORTS_PER_BOARD];
    char names[PORTS_PER_BOARD][16];
};

TestState test;

volatile sig_atomic_t stop_requested;

GridColumn test_columns[TEST_COLUMNS];

FormGrid test_grid = {
    GRID_BLANK_ROW | GRID_TOP3 | GRID_POLL,
    -1,
    -1,
    TEST_COLUMNS,
    nullptr,
    0,
    nullptr,
    {"+,-:Time  Enter:Start  Esc,DEL:Stop  F1:Help", nullptr, nullptr, nullptr, nullptr},
    test_columns,
};

const char *const test_help_lines[] = {
    " + / -     longer, shorter test time    ",
    " Enter     start the test               ",
    " Esc, DEL  stop the test, or leave it   ",
    " F1        this help                    ",
    nullptr,
};

// The interrupt (DEL) while the test runs: stop it.
void stop_on_interrupt(int)
{
    stop_requested = 1;
    signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
}

// Writes text into a cell, padded with spaces.
void set_cell(char *cell, int width, const char *text)
{
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    memcpy(cell, text, static_cast<size_t>(n));
    memset(cell + n, ' ', static_cast<size_t>(width - n));
    cell[width] = '\0';
}

// Writes text right-aligned into a cell.
void set_right(char *cell, int width, const char *text)
{
    char buf[48];
    snprintf(buf, sizeof buf, "%*s", width, text);
    set_cell(cell, width, buf);
}

// Writes a number right-aligned into a cell.
void set_number(char *cell, int width, int64_t v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    set_right(cell, width, buf);
}

// Takes room for the cells from the work buffer.
bool build_columns()
{
    for (int c = 0; c < TEST_COLUMNS; c++) {
        GridColumn &col = test_columns[c];
        col = GridColumn{};
        col.flags = GRID_DISPLAY | GRID_SKIP;
        col.header = "";
        col.cells = PORTS_PER_BOARD;
        for (int p = 0; p < PORTS_PER_BOARD; p++) {
            col.value[p] = static_cast<char *>(work_alloc(test_widths[c] + 1));
            if (!col.value[p])
                return false;
            col.width[p] = test_widths[c];
            set_cell(col.value[p], col.width[p], "");
        }
    }
    return true;
}

// Fills the figure cells of the ports from their figures; running shows
// the verdict column empty.
void fill_cells(bool finished)
{
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        if (p >= test.ports) {
            for (int c = 0; c < TEST_COLUMNS; c++)
                set_cell(test_columns[c].value[p], test_widths[c], c == 0 ? " -------- " : " ---");
            continue;
        }
        const PortFigures &f = test.port[p].fig;
        char text[48];
        snprintf(text, sizeof text, "%10s", test.names[p]);
        set_cell(test_columns[0].value[p], test_widths[0], text);
        set_number(test_columns[1].value[p], test_widths[1], f.sent);
        set_number(test_columns[2].value[p], test_widths[2], f.received);
        set_number(test_columns[3].value[p], test_widths[3], f.lost);
        set_number(test_columns[4].value[p], test_widths[4], f.corrupted);
        snprintf(text, sizeof text, "%lld/%lld", static_cast<long long>(f.parity), static_cast<long long>(f.framing));
        set_right(test_columns[5].value[p], test_widths[5], text);
        format_rtt(f, text, sizeof text);
        set_right(test_columns[6].value[p], test_widths[6], text);
        if (finished)
            verdict_cell(f, text, test_widths[7] + 1);
        else
            text[0] = '\0';
        set_cell(test_columns[7].value[p], test_widths[7], text);
    }
}

// Draws the headings over the columns.
void draw_headings()
{
    Window *w = test_grid.window;
    char blank[80];
    memset(blank, ' ', 68);
    blank[68] = '\0';
    for (int r = 0; r < 3; r++) {
        w->cursor_col = 1;
        w->cursor_row = 2 + r;
        window_put_text(w, blank, 68, COLOR_TEXT, COLOR_BACK, 0);
    }
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < TEST_COLUMNS; c++) {
            const char *h = test_headings[r][c];
            w->cursor_col = test_columns[c].column;
            w->cursor_row = 3 + r;
            window_put_text(w, h, static_cast<int>(strlen(h)), COLOR_TEXT, COLOR_BACK, 0);
        }
}

// Writes the state line on window row 1.
void draw_state(const char *text)
{
    Window *w = test_grid.window;
    char line[80];
    snprintf(line, sizeof line, "%-68.68s", "");
    window_put_centered(w, 1, line);
    window_put_centered(w, 1, text);
}

// The state line before a run.
void draw_idle_state()
{
    char line[80];
    snprintf(line, sizeof line, "Port test Board #%d  Time %d sec <+/->  Enter:Start  Esc:Exit", test.board + 1,
             test.seconds);
    draw_state(line);
}

// Opens and sets port p for the test; false when it cannot.
bool open_test_port(int p)
{
    TestPort &t = test.port[p];
    char path[32];
    snprintf(path, sizeof path, "/dev/tty%c1%d", 'e' + test.board, p + 1);
    t.fd = device_open(host_path(path).c_str(), O_RDWR | TIO_O_NDELAY);
    if (t.fd < 0) {
        path[8] = static_cast<char>('E' + test.board);
        t.fd = device_open(host_path(path).c_str(), O_RDWR | TIO_O_NDELAY);
    }
    if (t.fd < 0)
        return false;
    if (term_get(t.fd, t.saved) != 0) {
        device_close(t.fd);
        t.fd = -1;
        return false;
    }
    TermModes m = t.saved;
    m.iflag = TIO_INPCK | TIO_PARMRK;
    m.oflag = 0;
    m.lflag = 0;
    m.cflag = TEST_SPEED | TIO_CS8 | TIO_CREAD | TIO_CLOCAL;
    m.cc[TIO_VMIN] = 1;
    m.cc[TIO_VTIME] = 0;
    if (term_set(t.fd, m) != 0) {
        term_set(t.fd, t.saved);
        device_close(t.fd);
        t.fd = -1;
        return false;
    }
    term_flush(t.fd, TIO_FLUSH_BOTH);
    return true;
}

// Puts every port back as it was and closes it.
void close_test_ports()
{
    for (int p = 0; p < test.ports; p++) {
        TestPort &t = test.port[p];
        if (t.fd < 0)
            continue;
        term_flush(t.fd, TIO_FLUSH_BOTH);
        term_set(t.fd, t.saved);
        device_close(t.fd);
        t.fd = -1;
    }
}

// Sends what is due on port p at elapsed milliseconds of the run.
void send_due(int p, int64_t elapsed, int64_t now)
{
    TestPort &t = test.port[p];
    int64_t due = elapsed * TEST_CHARS_PER_SECOND * 9 / 10 / 1000 + 16 - t.sent;
    if (due <= 0)
        return;
    uint8_t buf[256];
    int n = due > static_cast<int64_t>(sizeof buf) ? static_cast<int>(sizeof buf) : static_cast<int>(due);
    int step = pattern_step(p);
    for (int i = 0; i < n; i++)
        buf[i] = pattern_byte(step, t.sent + i);
    ssize_t w = write(t.fd, buf, static_cast<size_t>(n));
    if (w <= 0)
        return;
    // The byte 0 comes at every index divisible by 256.
    if ((t.sent + w - 1) / 256 != (t.sent - 1) / 256 || t.sent == 0) {
        t.probe_out = true;
        t.probe_ms = now;
    }
    t.sent += w;
}

// Reads what waits on port p and checks it.
void receive(int p, int64_t now)
{
    TestPort &t = test.port[p];
    uint8_t buf[1024];
    for (;;) {
        ssize_t n = read(t.fd, buf, sizeof buf);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; i++) {
            if (!check_byte(t.check, buf[i]))
                continue;
            int s = check_sender(t.check);
            if (s < 0 || s >= test.ports || !test.port[s].probe_out)
                continue;
            TestPort &from = test.port[s];
            from.probe_out = false;
            int64_t rtt = now - from.probe_ms;
            PortFigures &f = t.fig;
            if (f.rtt_count == 0 || rtt < f.rtt_min)
                f.rtt_min = rtt;
            if (rtt > f.rtt_max)
                f.rtt_max = rtt;
            f.rtt_sum += rtt;
            f.rtt_count++;
        }
    }
}

// Takes the figures of every port from its check and its sender.
void update_figures()
{
    for (int p = 0; p < test.ports; p++) {
        TestPort &t = test.port[p];
        PortFigures &f = t.fig;
        f.opened = t.fd >= 0 || f.opened;
        f.sent = t.sent;
        f.received = t.check.received;
        f.corrupted = t.check.corrupted;
        f.parity = t.check.parity;
        f.framing = t.check.framing;
        f.sender = check_sender(t.check);
        f.lost = f.sender >= 0 && f.sender < test.ports ? lost_characters(test.port[f.sender].sent, f.received) : 0;
    }
}

// Writes the report of the run; the line to show of it.
void write_report(char *shown, int capacity)
{
    time_t now = time(nullptr);
    struct tm tmv;
    char date[64];
    gmtime_r(&now, &tmv);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &tmv);
    int type = BoardConfig.boardType[test.board];
    ReportHeader h{date, test.board + 1, type >= 0 && type <= BOARD_TYPE_MAX ? board_type_names[type] : "NONE",
                   TEST_SETTINGS, test.seconds};
    const char *names[PORTS_PER_BOARD];
    PortFigures figs[PORTS_PER_BOARD];
    for (int p = 0; p < test.ports; p++) {
        names[p] = test.names[p];
        figs[p] = test.port[p].fig;
    }
    std::string text = porttest_report(h, names, figs, test.ports);
    int fd = create_output_file(PORTTEST_REPORT);
    if (fd < 0) {
        snprintf(shown, static_cast<size_t>(capacity), "Report %s refused: %s", PORTTEST_REPORT, strerror(errno));
        return;
    }
    bool ok = write_all(fd, text.data(), text.size()) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        snprintf(shown, static_cast<size_t>(capacity), "Done.  Report: %s", PORTTEST_REPORT);
    else
        snprintf(shown, static_cast<size_t>(capacity), "Report %s write error", PORTTEST_REPORT);
}

// Runs the test; false when it was stopped.
bool run_test()
{
    for (int p = 0; p < test.ports; p++) {
        TestPort &t = test.port[p];
        t = TestPort{};
        t.fd = -1;
        check_start(t.check, false);
        t.fig.sender = -1;
    }
    stop_requested = 0;
    signal_catch(SIGNAL_INTERRUPT, stop_on_interrupt);
    for (int p = 0; p < test.ports; p++)
        test.port[p].fig.opened = open_test_port(p);
    int64_t start = clock_ms();
    int64_t end = start + test.seconds * 1000LL;
    int64_t shown = -1000;
    bool stopped = false;
    for (;;) {
        int64_t now = clock_ms();
        if (now >= end)
            break;
        if (stop_requested) {
            stopped = true;
            break;
        }
        for (int p = 0; p < test.ports; p++)
            if (test.port[p].fd >= 0 && now < end - DRAIN_MS)
                send_due(p, now - start, now);
        fd_set rd;
        FD_ZERO(&rd);
        int top = key_fd;
        FD_SET(key_fd, &rd);
        for (int p = 0; p < test.ports; p++)
            if (test.port[p].fd >= 0) {
                FD_SET(test.port[p].fd, &rd);
                if (test.port[p].fd > top)
                    top = test.port[p].fd;
            }
        struct timeval wait = {0, 10000};
        int n = select(top + 1, &rd, nullptr, nullptr, &wait);
        now = clock_ms();
        if (n < 0)
            continue;
        for (int p = 0; p < test.ports; p++)
            if (test.port[p].fd >= 0 && FD_ISSET(test.port[p].fd, &rd))
                receive(p, now);
        if (FD_ISSET(key_fd, &rd)) {
            KeyCode k = poll_key();
            if (k == KEY_ESC || k == KEY_EXIT) {
                stopped = true;
                break;
            }
        }
        if (now - shown >= 250) {
            shown = now;
            update_figures();
            fill_cells(false);
            grid_draw_values(&test_grid);
            char line[80];
            snprintf(line, sizeof line, "Testing %lld of %d sec   Esc,DEL:Stop",
                     static_cast<long long>((now - start) / 1000), test.seconds);
            draw_state(line);
        }
    }
    close_test_ports();
    if (program_interrupt_handler)
        signal_catch(SIGNAL_INTERRUPT, program_interrupt_handler);
    else
        signal_default(SIGNAL_INTERRUPT);
    for (int p = 0; p < test.ports; p++)
        check_finish(test.port[p].check);
    update_figures();
    fill_cells(!stopped);
    grid_draw_values(&test_grid);
    return !stopped;
}

}  // namespace

// Runs the port test screen.
void port_test_screen(int board)
{
    test.board = board;
    test.ports = device_port_count(BoardConfig.boardType[board]);
    if (test.ports > PORTS_PER_BOARD)
        test.ports = PORTS_PER_BOARD;
    if (test.ports < 0)
        test.ports = 0;
    if (test.seconds < PORTTEST_TIME_MIN || test.seconds > PORTTEST_TIME_MAX)
        test.seconds = PORTTEST_TIME_DEFAULT;
    for (int p = 0; p < PORTS_PER_BOARD; p++) {
        snprintf(test.names[p], sizeof test.names[p], "tty%c1%d/%c1%d", 'e' + board, p + 1, 'E' + board, p + 1);
        test.port[p] = TestPort{};
        test.port[p].fd = -1;
        test.port[p].fig.sender = -1;
        test.port[p].fig.opened = true;
    }
    uint32_t mark = work_mark();
    if (!build_columns()) {
        work_release(mark);
        return;
    }
    fill_cells(false);
    test_grid.left = -1;
    test_grid.top = -1;
    grid_open(&test_grid);
    draw_headings();
    draw_idle_state();
    for (;;) {
        KeyCode key = -1;
        if (wait_key_input_ms(1000))
            key = get_key();
        if (key == KEY_ESC || key == KEY_EXIT)
            break;
        switch (key) {
        case '+':
            if (test.seconds < PORTTEST_TIME_MAX)
                test.seconds += PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case '-':
            if (test.seconds > PORTTEST_TIME_MIN)
                test.seconds -= PORTTEST_TIME_STEP;
            draw_idle_state();
            break;
        case KEY_F1:
            show_key_help("[ Port test keys ]", test_help_lines);
            break;
        case KEY_ENTER:
        case '\r':
        case KEY_ACCEPT: {
            char line[80];
            if (run_test())
                write_report(line, sizeof line);
            else
                snprintf(line, sizeof line, "Stopped; the ports are set back   Esc:Exit");
            draw_state(line);
            break;
        }
        default:
            break;
        }
    }
    work_release(mark);
    grid_close();
}
