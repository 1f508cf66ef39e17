// The keyboard: reading key bytes from key_fd, with or without a time limit,
// and decoding escape sequences into KeyCodes.
#include "screen/keyboard.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

#include "screen/terminal.h"

namespace {

int insert_flag = 0;
void (*terminal_lost)() = nullptr;
// Set while work that needs no answer must not be cut off by a lost terminal.
bool loss_deferred = false;
// Set once the terminal was found gone.
bool lost = false;

// The terminal is gone: hand over to the program's orderly exit, unless that
// is put off for now (the reads then return at once).
void lose_terminal()
{
    lost = true;
    if (loss_deferred)
        return;
    if (terminal_lost)
        terminal_lost();
    term_close();
    exit(1);
}

// Waits for one byte without a time limit.  A failed read is repeated; end
// of file or a hang-up means the terminal is gone.
int read_byte_blocking()
{
    for (;;) {
        if (lost)
            lose_terminal();
        if (lost)
            return KEY_ESC;  // put off: nobody is there to answer
        unsigned char b;
        ssize_t n = read(key_fd, &b, 1);
        if (n == 1)
            return b;
        if (n == 0) {
            lose_terminal();
            continue;
        }
        if (errno == EAGAIN) {
            struct pollfd p = {key_fd, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (errno != EINTR)
            lose_terminal();
    }
}

}  // namespace

// Sets the exit taken when the terminal is gone.
void set_terminal_lost_handler(void (*handler)())
{
    terminal_lost = handler;
}

// Puts off (or no longer) the exit on a lost terminal.
void terminal_defer_loss(bool on)
{
    loss_deferred = on;
}

// Marks the terminal gone.
void terminal_mark_lost()
{
    lost = true;
}

// One byte, or -1 when none arrived within 0.2 s.
int read_byte_timed()
{
    if (lost) {
        lose_terminal();
        return -1;
    }
    term_set_timed_read();
    int result = -1;
    struct pollfd p = {key_fd, POLLIN, 0};
    int ready = poll(&p, 1, 200);
    if (ready > 0) {
        unsigned char b;
        ssize_t n = (p.revents & POLLIN) ? read(key_fd, &b, 1) : 0;
        if (n == 1)
            result = b;
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            term_set_blocking_read();
            lose_terminal();
            return -1;
        }
    }
    term_set_blocking_read();
    return result;
}

// Waits for a key.
KeyCode get_key()
{
    return decode_key(read_byte_blocking());
}

// A key, or -1 when none arrived within 0.2 s.
KeyCode poll_key()
{
    return decode_key(read_byte_timed());
}

// Turns a first byte, and for Esc what follows it, into a KeyCode.
KeyCode decode_key(int b)
{
    if (b != KEY_ESC)
        return b;
    if (read_byte_timed() < 0)
        return KEY_ESC;
    unsigned char last;
    ssize_t n;
    for (;;) {
        n = read(key_fd, &last, 1);
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p = {key_fd, POLLIN, 0};
            poll(&p, 1, -1);
            continue;
        }
        break;
    }
    if (n == 0)
        lose_terminal();
    if (n != 1)
        return -1;
    KeyCode k = 256 + last;
    if (k == KEY_INSERT)
        insert_flag ^= 1;
    return k;
}

// The insert-mode flag, toggled by the Insert key.
int insert_mode()
{
    return insert_flag;
}
