// A screen without a terminal, shared by the fixtures that drive the window
// kit in-process: output goes to /dev/null, keys come from a pipe the test
// writes, and the screen image and window system start empty (spaces in
// colour 0, a root window over rows 0 to 23).  Keys are written as a person
// types them: every escape sequence in one write, a pause of 0.3 s after a
// lone Esc so that the decoder's 0.2 s wait sees nothing after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"

// Makes the key pipe, points the terminal at /dev/null and starts an empty
// screen with its root window; false when the pipe cannot be made.
inline bool headless_screen_open(int key_pipe[2])
{
    if (pipe(key_pipe) != 0)
        return false;
    key_fd = key_pipe[0];
    term_fd = open("/dev/null", O_WRONLY);
    memset(blank_line, ' ', SCREEN_COLS);
    blank_line[SCREEN_COLS] = '\0';
    set_color(0, 0);
    clear_screen();
    window_system_reset();
    root_window = window_create(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 2);
    return true;
}

// Closes the key pipe and the terminal that headless_screen_open opened.
inline void headless_screen_close(int key_pipe[2])
{
    close(key_pipe[0]);
    close(key_pipe[1]);
    close(term_fd);
    term_fd = 0;
    key_fd = 0;
}

// Writes one key to fd: a byte below 256 as itself, 27 as a lone Esc followed
// by the pause, any other KeyCode as ESC [ and its final byte.
inline void headless_type_key(int fd, int key)
{
    unsigned char bytes[3];
    int n = 0;
    if (key >= 256) {
        bytes[n++] = 0x1B;
        bytes[n++] = '[';
        bytes[n++] = static_cast<unsigned char>(key - 256);
    } else {
        bytes[n++] = static_cast<unsigned char>(key);
    }
    ssize_t r = write(fd, bytes, n);
    (void)r;
    if (key == KEY_ESC)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
