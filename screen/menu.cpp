// Menus: framed vertical lists of items, opened, run and closed over the
// caller's records.
//
// Menu left/top and MenuItem column/row are absolute screen coordinates; the
// drawing positions below are window columns and rows, relative to the
// menu window's top-left corner.  Open menus sit on the menu stack
// (screen/element.h): a menu opened past its 20 entries is not shown.
#include "screen/menu.h"

#include <cctype>
#include <cstring>

#include "screen/element.h"
#include "screen/kit_util.h"

static_assert(MENU_STACK_SIZE == ELEMENT_STACK_SIZE, "the menu stack is an element stack");

namespace {

ElementStack menu_stack;

// What a movement key did to the menu.
enum MenuMove {
    MOVE_NONE,    // not a movement key
    MOVE_BAR,     // the bar moved inside the shown items
    MOVE_SCROLL,  // the shown items changed: they are to be drawn again
};

// Row of the first item: 3 with a title, 1 without.
int first_item_row(const Menu *menu)
{
    return menu->title ? 3 : 1;
}

// Keeps first visible inside 0 to count - rows (0 when the items all fit).
void clamp_first(Menu *menu)
{
    clamp_first_visible(menu->first_visible, menu->count, menu->rows);
}

// Draws the highlight bar of the current item in (first, second).
void draw_bar(Menu *menu, int first, int second)
{
    char bar[SCREEN_COLS + 1];
    int width = menu->width;
    if (width > SCREEN_COLS)
        width = SCREEN_COLS;
    memset(bar, ' ', sizeof bar);
    const char *text = menu->items[menu->current].text;
    int len = text_length(text);
    if (len > width - 1)
        len = width - 1;
    if (len > 0)
        memcpy(bar + 1, text, len);
    int row = first_item_row(menu) + menu->current - menu->first_visible;
    put_at(menu->window, 1, row, bar, width, first, second);
}

// True when the menu has an item that can be highlighted.
bool has_selectable(const Menu *menu)
{
    for (int i = 0; i < menu->count; i++)
        if (menu->items[i].selectable)
            return true;
    return false;
}

// Draws the frame, the title and the hints of an open menu.
void draw_frame(Menu *menu, int hints)
{
    Window *win = menu->window;
    int t = first_item_row(menu);
    set_color(win->first_color, win->second_color);
    fill_region(win->left, win->top, win->right, win->bottom, ' ');
    window_draw_frame(win, FRAME_DOUBLE);
    if (menu->title) {
        line_at(win, 0, 2, LINE_RIGHT | LINE_DOUBLE, win->width);
        window_put_centered(win, 1, menu->title);
    }
    for (int k = 0; k < menu->count; k++) {
        if (menu->items[k].selectable) {
            menu->items[k].column = win->left + 1;
            menu->items[k].row = win->top + k + t;
        }
    }
    for (int i = 0; i < hints; i++)
        window_put_centered(win, t + menu->rows + 1 + i, menu->hints[i]);
    if (hints > 0)
        line_at(win, 0, t + menu->rows, LINE_RIGHT | LINE_DOUBLE, win->width);
}

// Passes from cur over items that cannot be chosen in direction dir
// (wrapping) and scrolls the items when cur falls outside them.
void settle(Menu *menu, int &cur, int dir)
{
    menu->current = cur;
    if (!menu->items[cur].selectable) {
        do {
            cur += dir;
            if (cur < 0)
                cur = menu->count - 1;
            if (cur >= menu->count)
                cur = 0;
        } while (!menu->items[cur].selectable);
        menu->current = cur;
    }
    // The skip does not scroll; only an item that would fall outside the
    // item rows (and so on the frame or the hints) brings them along.
    if (cur < menu->first_visible || cur >= menu->first_visible + menu->rows) {
        menu->first_visible = cur < menu->first_visible ? cur : cur - menu->rows + 1;
        clamp_first(menu);
        menu_draw_items(menu);
    }
}

// Moves cur for a movement key, with dir the direction of the skip over
// items that cannot be chosen.
MenuMove move(Menu *menu, KeyCode key, int &cur, int &dir)
{
    int rows = menu->rows;
    int last = menu->count - 1;
    switch (key) {
    case KEY_HOME:
        cur = 0;
        menu->first_visible = 0;
        dir = 1;
        return MOVE_SCROLL;
    case KEY_DOWN:
        dir = 1;
        cur++;
        if (cur > last) {
            cur = 0;
            menu->first_visible = 0;
            return MOVE_SCROLL;
        }
        if (cur > menu->first_visible + rows - 1) {
            menu->first_visible++;
            return MOVE_SCROLL;
        }
        return MOVE_BAR;
    case KEY_UP:
        dir = -1;
        cur--;
        if (cur < 0) {
            cur = last;
            menu->first_visible = menu->count - rows;
            clamp_first(menu);
            return MOVE_SCROLL;
        }
        if (cur < menu->first_visible) {
            menu->first_visible = cur;
            return MOVE_SCROLL;
        }
        return MOVE_BAR;
    case KEY_PGUP:
        dir = -1;
        cur = cur - rows < 0 ? 0 : cur - rows;
        menu->first_visible = cur;
        break;
    case KEY_PGDN:
        dir = 1;
        cur = cur + rows > last ? last : cur + rows;
        if (last < menu->first_visible + 2 * rows)
            menu->first_visible = menu->count - rows;
        else
            menu->first_visible += rows;
        break;
    case KEY_END:
        dir = -1;
        cur = last;
        menu->first_visible = menu->count - rows;
        break;
    default:
        return MOVE_NONE;
    }
    clamp_first(menu);
    return MOVE_SCROLL;
}

// Moves cur to every item whose hotkey is key (upper case for a letter),
// drawing the items for each; returns the item chosen by a special-key
// hotkey, or -1.
int hotkey(Menu *menu, KeyCode key, int &cur)
{
    if (key >= 0 && key < 256)
        key = toupper(key);
    for (int i = 0; i < menu->count; i++) {
        if (menu->items[i].hotkey != key)
            continue;
        cur = i;
        menu->current = i;
        menu->first_visible = menu->rows * (i / menu->rows);
        clamp_first(menu);
        menu_draw_items(menu);
        if (key > 256)
            return i;
    }
    return -1;
}

// Shows the bar on item cur and waits for a key; the bar is taken back.
KeyCode bar_key(Menu *menu, int cur)
{
    Window *win = menu->window;
    draw_bar(menu, win->highlight_color, COLOR_FIRST_ONLY);
    goto_xy(win->left + 2, win->top + first_item_row(menu) + cur - menu->first_visible);
    KeyCode key = get_key();
    draw_bar(menu, COLOR_TEXT, COLOR_BACK);
    return key;
}

}  // namespace

// Number of menus open.
int menu_depth()
{
    return element_depth(menu_stack);
}

// Lays out, draws and pushes the menu.
void menu_open(Menu *menu)
{
    if (!element_admit(menu_stack))
        return;
    int w = 0;
    for (int i = 0; i < menu->count; i++) {
        int len = text_length(menu->items[i].text);
        if (len > w)
            w = len;
    }
    if (menu->title) {
        int len = text_length(menu->title);
        if (len > w)
            w = len;
    }
    // Only the item rows count for the centring; title and hints do not.
    if (menu->left == -1)
        menu->left = (76 - w) / 2;
    if (menu->top == -1)
        menu->top = (24 - menu->rows) / 2;
    int h = first_item_row(menu) + menu->rows;
    // The hints go under a separator, one row each.
    int hints = count_hints(menu->hints, MENU_HINTS, 2, w);
    if (hints > 0)
        h += hints + 1;
    Window *win = window_create(menu->left, menu->top, menu->left + w + 3, menu->top + h);
    window_save_under(win);
    element_push(menu_stack, menu);
    menu->window = win;
    menu->width = w + 2;
    draw_frame(menu, hints);
    menu_draw_items(menu);
}

// Draws the visible items: selectable ones in the window colours, the others
// in the disabled colour, the rest of each row in the normal-field colour.
void menu_draw_items(Menu *menu)
{
    Window *win = menu->window;
    if (!win)
        return;
    win->first_color = COLOR_TEXT;
    win->second_color = COLOR_BACK;
    int t = first_item_row(menu);
    for (int i = 0; i < menu->rows; i++) {
        int index = menu->first_visible + i;
        if (index < 0 || index >= menu->count)
            break;  // fewer items than rows: the rest stays blank
        const MenuItem &item = menu->items[index];
        int len = text_length(item.text);
        if (len > menu->width - 2)
            len = menu->width - 2;
        if (len > 0) {
            int first = item.selectable ? COLOR_TEXT : win->disabled_color;
            put_at(win, 2, t + i, item.text, len, first, COLOR_BACK);
        }
        int pad = menu->width - 2 - len;
        if (pad > 0)
            put_at(win, 2 + len, t + i, blank_line, pad, win->normal_color, COLOR_BACK);
    }
}

// Makes index current and scrolls so that it shows.
void menu_set_current(Menu *menu, int index)
{
    menu->current = index;
    menu->first_visible = menu->rows > 0 ? menu->rows * (index / menu->rows) : 0;
    if (menu->count < menu->first_visible + menu->rows)
        menu->first_visible = menu->count - menu->rows;
    if (menu->first_visible < 0)
        menu->first_visible = 0;
}

// Runs the most recently opened menu until an item is chosen or it is left.
int menu_run()
{
    int result;
    Menu *menu = static_cast<Menu *>(element_top(menu_stack, result));
    if (!menu)
        return result;
    if (menu->count <= 0 || menu->rows <= 0 || !has_selectable(menu))
        return -1;
    int dir = 1;
    int cur = menu->current;
    if (cur < 0 || cur >= menu->count)
        cur = 0;
    for (;;) {
        settle(menu, cur, dir);
        KeyCode key = bar_key(menu, cur);
        switch (key) {
        case KEY_ENTER:
        case KEY_SPACE:
            return cur;
        case KEY_CTRL_T:
            return KEY_CTRL_T;
        case KEY_ESC:
            return KEY_EXIT;
        default:
            break;
        }
        MenuMove moved = move(menu, key, cur, dir);
        if (moved == MOVE_SCROLL)
            menu_draw_items(menu);
        if (moved != MOVE_NONE)
            continue;
        dir = -1;
        int chosen = hotkey(menu, key, cur);
        if (chosen >= 0)
            return chosen;
    }
}

// Redraws what lay under the most recently opened menu and pops it.
void menu_close()
{
    Menu *menu = static_cast<Menu *>(element_pop(menu_stack));
    if (menu)
        element_close_window(menu->window);
}

// Opens menu on choice, runs it until an index or KEY_EXIT, closes it.
int menu_popup(Menu *menu, int choice)
{
    if (choice > menu->count - 1)
        choice = menu->count - 1;
    if (choice < 0)
        choice = 0;
    menu_set_current(menu, choice);
    menu_open(menu);
    int result;
    do
        result = menu_run();
    while (result > 256 && result != KEY_EXIT);
    menu_close();
    return result;
}

// Fills the buffer with spaces and the centred text of item index.
void menu_item_centered(const Menu *menu, int index, char *buffer, int width)
{
    menu_shown_item_centered(menu, menu && index < menu->count ? index : -1, buffer, width);
}

// The same for an item the menu shows but never offers, past its count.
void menu_shown_item_centered(const Menu *menu, int index, char *buffer, int width)
{
    if (width <= 0)
        return;
    memset(buffer, ' ', width);
    if (!menu || index < 0)
        return;
    const char *text = menu->items[index].text;
    int len = text_length(text);
    int start = width / 2 - len / 2;
    if (start < 0)
        start = 0;
    for (int i = 0; i < len && start + i < width; i++)
        buffer[start + i] = text[i];
}
