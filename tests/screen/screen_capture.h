// Test fixture for the window kit: terminal output goes to a temporary file
// that the test reads back, keys come from a pipe the test fills, and the
// screen image and window system start empty (spaces, attribute 0).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"

class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        ASSERT_EQ(pipe(keys_), 0);
        term_fd = fileno(out_);
        key_fd = keys_[0];
        window_system_reset();
        for (int i = 0; i < SCREEN_COLS; i++)
            blank_line[i] = ' ';
        blank_line[SCREEN_COLS] = '\0';
        for (ScreenCell &c : screen_image)
            c = {' ', 0};
        current_color[0] = current_color[1] = 0;
        set_cursor_offset(0);
        root_window = window_create(0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 2);
        output();
    }

    void TearDown() override
    {
        term_fd = 0;
        key_fd = 0;
        close(keys_[0]);
        if (keys_[1] >= 0)
            close(keys_[1]);
        std::fclose(out_);
    }

    // Everything written to the terminal since the last call.
    std::string output()
    {
        std::string s;
        std::fflush(out_);
        off_t end = lseek(term_fd, 0, SEEK_END);
        if (end > 0) {
            s.resize(static_cast<size_t>(end));
            ssize_t n = pread(term_fd, s.data(), s.size(), 0);
            s.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        if (ftruncate(term_fd, 0) != 0)
            ADD_FAILURE() << "cannot truncate the capture file";
        lseek(term_fd, 0, SEEK_SET);
        return s;
    }

    // Queues bytes as typed keys.
    void type(const std::string &bytes)
    {
        ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Closes the typing end: the next read finds end of file.
    void hang_up()
    {
        close(keys_[1]);
        keys_[1] = -1;
    }

    const ScreenCell &cell(int x, int y) const { return screen_image[y * SCREEN_COLS + x]; }

    // The character bytes of a row segment.
    std::string chars(int x, int y, int count) const
    {
        std::string s;
        for (int i = 0; i < count; i++)
            s += static_cast<char>(cell(x + i, y).ch);
        return s;
    }

    FILE *out_ = nullptr;
    int keys_[2] = {-1, -1};
};
