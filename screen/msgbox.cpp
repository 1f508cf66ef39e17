// Message boxes and notices, and the file_exists test.
//
// The message box is centred from its inner size: left (78 - width) / 2, top
// (22 - height) / 2, absolute screen coordinates; its lines go to window
// column 1, inner rows 1 to height.  The notice occupies rows 21 to 23 and
// is len + 4 columns wide for an even text length, len + 3 for an odd one.
#include "screen/msgbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host.h"
#include "screen/kit_util.h"

MessageBox message_box = {nullptr, 0, 0, 0};

namespace {

// Longest notice text that keeps the box on the screen: (0, 21)-(79, 23).
constexpr int NOTICE_MAX = 77;

// Opens the box in the colour pair, with title on the top frame row.
void open_box(int width, int height, const char *title, int first, int second)
{
    int left = (78 - width) / 2;
    int top = (22 - height) / 2;
    Window *win = window_create(left, top, left + width + 1, top + height + 1);
    message_box.window = win;
    message_box.width = width;
    message_box.height = height;
    message_box.used_rows = 0;
    window_save_under(win);
    win->first_color = first;
    win->second_color = second;
    set_color(first, second);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_SINGLE);
    int len = static_cast<int>(strlen(title));
    put_at(win, (width - len) / 2, 0, title, len, first, second);
}

}  // namespace

// Opens the box titled "[ Message ]" in white on blue.
void msgbox_open(int width, int height)
{
    open_box(width, height, "[ Message ]", COLOR_TEXT, COLOR_BACK);
}

// Opens the box with the caller's title in yellow on blue.  The title is
// shown as it stands: it is never used as a format.
void msgbox_open_titled(int width, int height, const char *title)
{
    open_box(width, height, title ? title : "", COLOR_TITLE, COLOR_BACK);
}

// Adds a text, one piece of width characters per row, scrolling the inner
// area up one row before each piece that finds the box full.
void msgbox_add_line(const char *text)
{
    Window *win = message_box.window;
    if (!win || !text || message_box.width <= 0 || message_box.height <= 0)
        return;
    win->first_color = COLOR_TEXT;
    win->second_color = COLOR_BACK;
    int width = message_box.width;
    int len = static_cast<int>(strlen(text));
    for (int start = 0; start < len; start += width) {
        if (message_box.used_rows >= message_box.height) {
            window_scroll_up(win, 1, 1, width, message_box.height);
            message_box.used_rows = message_box.height - 1;
        }
        int piece = len - start < width ? len - start : width;
        put_at(win, 1, message_box.used_rows + 1, text + start, piece, COLOR_TEXT, COLOR_BACK);
        message_box.used_rows++;
    }
}

// Redraws what lay under the box and releases it.
void msgbox_close()
{
    Window *win = message_box.window;
    if (!win)
        return;
    window_restore_under(win);
    window_release(win);
    message_box.window = nullptr;
    message_box.used_rows = 0;
}

// Shows text in a one-line box at the bottom, waits for a key, removes it.
KeyCode notice(const char *text)
{
    if (!text)
        return -1;
    int len = static_cast<int>(strlen(text));
    if (len == 0)
        return -1;
    char shown[NOTICE_MAX + 1];
    if (len > NOTICE_MAX)
        len = NOTICE_MAX;
    memcpy(shown, text, len);
    shown[len] = '\0';
    Window *win = window_create(38 - len / 2, 21, len / 2 + 41, 23);
    window_save_under(win);
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_SINGLE);
    window_put_centered(win, 1, shown);
    KeyCode key = get_key();
    window_restore_under(win);
    window_release(win);
    return key;
}

// 1 when the host path opens for reading, 0 otherwise.
int file_exists(const char *path)
{
    if (!path || !*path)
        return 0;
    int fd = host_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}
