// The screen of the terminal emulation: the terminal screen and text cut to
// a full-width frame.  Coordinates are absolute screen columns and rows.
#include "terminal/term_screen.h"

#include <cstring>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"
#include "terminal/port.h"

namespace {

constexpr char TERMINAL_TITLE[] = "     Dumb Terminal Emulation         Ctrl-N: menu";

}  // namespace

// Draws the blank terminal screen with its title bar.
void draw_terminal_screen()
{
    clear_console();
    clear_screen();
    set_color(root_window->first_color, root_window->second_color);
    fill_region(0, 0, 79, 23, ' ');
    Window *bar = window_create(0, 0, 79, 0);
    bar->first_color = COLOR_BAR_TEXT;
    bar->second_color = COLOR_BAR_BACK;
    set_color(COLOR_BAR_TEXT, COLOR_BAR_BACK);
    fill_region(bar->left, bar->top, bar->right, bar->bottom, ' ');
    window_put_centered(bar, 0, TERMINAL_TITLE);
    window_release(bar);
    set_color(COLOR_TEXT, COLOR_BACK);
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
