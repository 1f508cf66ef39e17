// Shared fixture of the window kit tests: a screen without a terminal.
//
// Output goes to /dev/null (or to a capture file when a test asks for the
// bytes); keys come from a pipe that a writer thread fills with a script, as
// a person types: every escape sequence in one write, a pause of 0.3 s after
// a lone Esc so that the decoder's 0.2 s wait sees nothing after it.  The
// write end stays open until the test ends, so a run that waits for more
// keys than the script holds blocks; an alarm ends such a test after 10 s.
// Cells are read back from screen_image in absolute screen coordinates.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "tests/screen/headless_screen.h"

// A pause in a key script, in milliseconds, written as KEY_PAUSE(ms).
constexpr int KEY_PAUSE_BASE = -100000;
constexpr int KEY_PAUSE(int ms)
{
    return KEY_PAUSE_BASE - ms;
}
// In a key script: wait until every key typed so far has been read, then
// 0.15 s more (the element is then waiting for the next key), and copy the
// screen image into KitTest::snapshot.
constexpr int KEY_SNAPSHOT = -99999;

class KitTest : public ::testing::Test {
protected:
    int key_pipe[2] = {-1, -1};
    std::thread writer;
    // The screen image copied at KEY_SNAPSHOT.
    std::vector<ScreenCell> snapshot;

    void SetUp() override
    {
        ASSERT_TRUE(headless_screen_open(key_pipe));
        // A (blue) background so that restores can be told from fills.
        set_color(37, 44);
        fill_region(0, 0, 79, 23, '.');
        alarm(10);
    }

    void TearDown() override
    {
        alarm(0);
        if (writer.joinable())
            writer.join();
        headless_screen_close(key_pipe);
    }

    // Types the keys in the background: bytes below 256 as themselves, 27 as
    // a lone Esc, other KeyCodes as ESC [ and the final byte.
    void type(std::vector<int> keys)
    {
        if (writer.joinable())
            writer.join();
        int fd = key_pipe[1];
        snapshot.clear();
        writer = std::thread([this, fd, keys] {
            for (int k : keys) {
                if (k == KEY_SNAPSHOT) {
                    int queued = 1;
                    for (int i = 0; i < 500 && queued > 0; i++) {
                        if (ioctl(key_pipe[0], FIONREAD, &queued) != 0)
                            queued = 0;
                        if (queued > 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    snapshot = image();
                    continue;
                }
                if (k <= KEY_PAUSE_BASE) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(KEY_PAUSE_BASE - k));
                    continue;
                }
                headless_type_key(fd, k);
            }
        });
    }

    // The characters of row y from column x0 to x1.
    static std::string text(int x0, int x1, int y)
    {
        std::string s;
        for (int x = x0; x <= x1; x++)
            s += static_cast<char>(screen_image[y * SCREEN_COLS + x].ch);
        return s;
    }
    static uint8_t ch(int x, int y) { return screen_image[y * SCREEN_COLS + x].ch; }
    static int attr(int x, int y) { return screen_image[y * SCREEN_COLS + x].attr; }
    // The attribute of a cell in the snapshot.
    int snap_attr(int x, int y)
    {
        finish();
        return snapshot.at(y * SCREEN_COLS + x).attr;
    }
    // Waits until the whole script has been typed.
    void finish()
    {
        if (writer.joinable())
            writer.join();
    }
    // The column where needle starts on row y, or -1.
    static int find(const char *needle, int y)
    {
        size_t at = text(0, SCREEN_COLS - 1, y).find(needle);
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }
    // A copy of the whole screen image.
    static std::vector<ScreenCell> image()
    {
        return std::vector<ScreenCell>(screen_image, screen_image + SCREEN_ROWS * SCREEN_COLS);
    }
    static bool same_image(const std::vector<ScreenCell> &a)
    {
        for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++)
            if (a[i].ch != screen_image[i].ch || a[i].attr != screen_image[i].attr)
                return false;
        return true;
    }
    // Column and row of the terminal cursor.
    static int cursor_x() { return (get_cursor_offset() % 160) / 2; }
    static int cursor_y() { return get_cursor_offset() / 160; }
};

// Box characters used in the expectations.
constexpr uint8_t BOX_DH = 0xCD, BOX_DV = 0xBA, BOX_DTL = 0xC9, BOX_DTR = 0xBB, BOX_DBL = 0xC8, BOX_DBR = 0xBC;
constexpr uint8_t BOX_DLT = 0xCC, BOX_DRT = 0xB9;  // ╠ ╣
constexpr uint8_t BOX_SH = 0xC4, BOX_SV = 0xB3, BOX_STL = 0xDA, BOX_STR = 0xBF, BOX_SBL = 0xC0, BOX_SBR = 0xD9;
constexpr uint8_t BOX_DV_SR = 0xC7, BOX_DV_SL = 0xB6;                // ╟ ╢
constexpr uint8_t BOX_DH_SD = 0xD1, BOX_DH_SU = 0xCF;                // ╤ ╧
constexpr uint8_t BOX_SCROSS = 0xC5, BOX_ST = 0xC2, BOX_SUT = 0xC1;  // ┼ ┬ ┴
