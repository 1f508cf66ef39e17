// at386term_probe: a small program the console adapter's tests run inside
// the adapter, to see what the console's side of the adapter looks like.
//
//   info       prints TERM, the terminal size, its interrupt and erase
//              characters and whether it is the controlling terminal
//   out HEX    writes the bytes HEX stands for in one write, then exits
//   keys       raw mode; prints every read as hex bytes on a line; ends at 'q'
//   draw       draws a framed box, shades and plain text with the console's
//              graphics font, then waits until 'q' or end of input
//   exit N     exits with status N
//   screens N FILE  writes N full screens (every cell changed each time),
//              then "last screen" alone, writes "finished" to FILE and
//              waits until 'q' or end of input
//   flood MS   writes for MS milliseconds what a line may carry (insert
//              mode, C1 and wide characters, ill-formed UTF-8, controls
//              cut short, scrolling), then "flood done" alone, and exits
//   linger MS FILE  waits for a hang-up (or end of input), then goes on
//              working for MS milliseconds and writes "finished" to FILE, as
//              a program does that finishes a step after losing its terminal
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Writes text to standard output in one write.
void put(std::string_view text)
{
    ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
}

// Prints what the terminal on standard input looks like.
int run_info()
{
    struct winsize ws {};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
    struct termios t {};
    tcgetattr(STDIN_FILENO, &t);
    const char *term = std::getenv("TERM");
    int tty = open("/dev/tty", O_RDWR);
    char line[160];
    std::snprintf(line, sizeof line, "TERM=%s rows=%d cols=%d intr=%02x erase=%02x ctty=%s\n", term ? term : "(unset)",
                  ws.ws_row, ws.ws_col, t.c_cc[VINTR], t.c_cc[VERASE], tty >= 0 ? "yes" : "no");
    put(line);
    return 0;
}

// Writes the bytes a hex string stands for.
int run_out(const char *hex)
{
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(static_cast<char>(std::strtol(pair, nullptr, 16)));
    }
    put(bytes);
    return 0;
}

// Prints every read from a raw terminal as hex until 'q'.
int run_keys()
{
    struct termios saved {
    }, raw{};
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);  // DEL arrives as a byte
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    put("ready\n");
    bool done = false;
    while (!done) {
        unsigned char buf[64];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            break;
        std::string line = "got";
        for (ssize_t i = 0; i < n; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02x", buf[i]);
            line += hex;
            if (buf[i] == 'q')
                done = true;
        }
        put(line + "\n");
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}

// Draws with the graphics font and waits for 'q' or end of input.
int run_draw()
{
    // ┌──┐ on row 1, │░▒▓│ on row 2, └──┘ on row 3 (bytes 0xDA 0xC4 0xBF
    // 0xB3 0xB0 0xB1 0xB2 0xC0 0xD9 less 0x80), plain text on row 4.
    put("\x1b"
        "c"
        "\x1b[02;01H\x1b[0m\x1b[12m\x1b[37m\x1b[44m\x5a\x44\x44\x44\x3f\x1b[0m\x1b[10m"
        "\x1b[03;01H\x1b[0m\x1b[12m\x1b[37m\x1b[44m\x33\x30\x31\x32\x33\x1b[0m\x1b[10m"
        "\x1b[04;01H\x1b[0m\x1b[12m\x1b[37m\x1b[44m\x40\x44\x44\x44\x59\x1b[0m\x1b[10m"
        "\x1b[05;01H\x1b[0m\x1b[10m\x1b[37m\x1b[44mplain 0123 text\x1b[0m"
        "\x1b[06;01Hdrawn");
    unsigned char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q') {
    }
    return 0;
}

// Returns the monotonic clock in milliseconds.
long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes n full screens, then the last one, and records that it finished.
int run_screens(int n, const char *file)
{
    for (int i = 0; i < n; i++) {
        std::string screen;
        for (int row = 0; row < 25; row++) {
            char head[16];
            std::snprintf(head, sizeof head, "\x1b[%d;1H", row + 1);
            screen += head;
            for (int col = 0; col < 80; col++)
                screen.push_back(static_cast<char>('a' + (i + row + col) % 26));
        }
        put(screen);
    }
    put("\x1b[H\x1b[2Jlast screen");
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 1;
    ssize_t ignored = write(fd, "finished\n", 9);
    (void)ignored;
    close(fd);
    unsigned char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q') {
    }
    return 0;
}

// Writes what a line may carry for ms, then "flood done" alone.
int run_flood(int ms)
{
    static const char *const pieces[] = {
        "\x1b[4h",
        "\xc2\x94h",
        "\xe7\xa7\x8b",
        "\x94\xff\xe2\x94",
        "\x1b[25;79H",
        "\x1b[4l",
        "\r\n",
        "\x1b[12mZDD?\x1b[10m",
        "\x1b[1;31;44m",
        "\x1b[0m",
        "\x1b[5@",
        "\x1b[3P",
        "\x1b[L",
        "\x1b[2M",
        "\x1b[38;5;",
        "\x1b[",
        "\x1b]0;t",
        "\a",
        "text ",
        "\x1b[999b",
        "\x1b[H",
        "\x1b[2J",
        "\x1b"
        "c",
    };
    constexpr size_t COUNT = sizeof pieces / sizeof pieces[0];
    unsigned seed = 12345;
    long long end = now_ms() + ms;
    while (now_ms() < end) {
        std::string chunk;
        for (int i = 0; i < 400; i++) {
            seed = seed * 1103515245u + 12345u;
            chunk += pieces[(seed >> 16) % COUNT];
        }
        put(chunk);
    }
    put("\x18\x1b[0m\x1b[4l\x1b[H\x1b[2Jflood done");
    return 0;
}

// Set by the hang-up.
volatile sig_atomic_t hung_up = 0;

// Notes the hang-up.
void on_hang_up(int)
{
    hung_up = 1;
}

// Waits for a hang-up, works on for ms and records that it finished.
int run_linger(int ms, const char *file)
{
    signal(SIGHUP, on_hang_up);
    put("ready\n");
    unsigned char c;
    while (!hung_up && read(STDIN_FILENO, &c, 1) == 1) {
    }
    // The whole time, whatever further signals come meanwhile.
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += ms / 1000;
    end.tv_nsec += (ms % 1000) * 1000000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) != 0) {
    }
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 1;
    ssize_t ignored = write(fd, "finished\n", 9);
    (void)ignored;
    close(fd);
    return 0;
}

}  // namespace

// Runs the mode named by the first argument.
int main(int argc, char **argv)
{
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "info")
        return run_info();
    if (mode == "out" && argc > 2)
        return run_out(argv[2]);
    if (mode == "keys")
        return run_keys();
    if (mode == "draw")
        return run_draw();
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "linger" && argc > 3)
        return run_linger(std::atoi(argv[2]), argv[3]);
    if (mode == "screens" && argc > 3)
        return run_screens(std::atoi(argv[2]), argv[3]);
    if (mode == "flood" && argc > 2)
        return run_flood(std::atoi(argv[2]));
    std::fprintf(stderr,
                 "usage: at386term_probe info|out HEX|keys|draw|exit N|linger MS FILE|screens N FILE|flood MS\n");
    return 2;
}
