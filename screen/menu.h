// Menus: framed vertical lists of items from which the user picks one.
//
// The caller owns the Menu record and its MenuItem array (in practice static
// tables).  menu_open lays the menu out (centring it when left or top is -1,
// the computed values stored back), saves what lies under it, draws it and
// pushes it on the menu stack; menu_run and menu_close always act on the most
// recently opened menu.  The record keeps current and first_visible between
// runs and between openings, so a menu reopens on the item last chosen.
//
// Geometry, rows relative to the window's top edge, t = 3 with a title and 1
// without: row 0 the top frame; with a title row 1 the title and row 2 a
// double separator; rows t to t + rows - 1 the items; with hints a double
// separator on row t + rows and the hints below it; the bottom frame last.
// Item texts start in window column 2; the highlight bar covers columns 1 to
// width.  MenuItem column and row are absolute screen coordinates.
//
// Hotkeys are compared after the key is turned to upper case, so letters must
// be stored in upper case; a letter only moves the highlight (Enter or Space
// then chooses), a hotkey of 256 or more chooses at once.
#pragma once

#include <cstdint>

#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/window.h"

constexpr int MENU_HINTS = 5;
constexpr int MENU_STACK_SIZE = 20;

struct MenuItem {
    int32_t selectable;  // 0: drawn in the disabled colour and skipped
    const char *text;
    KeyCode hotkey;
    int32_t column, row;  // the highlight bar, set by menu_open for selectable items
};

struct Menu {
    int32_t left;       // -1: centred by menu_open (stored back)
    int32_t top;        // -1: centred by menu_open (stored back)
    const char *title;  // null for none
    int32_t count;
    int32_t first_visible;
    int32_t current;
    Window *window;  // set by menu_open; not owned
    int32_t rows;    // item rows shown at once
    MenuItem *items;
    const char *hints[MENU_HINTS];  // ends at the first null
    int32_t width;                  // inner width, set by menu_open: the widest text + 2
};

// Lays out, draws and pushes the menu; the highlight is not drawn yet.
void menu_open(Menu *menu);
// Runs the most recently opened menu from its current item.  Returns the
// chosen item's index, KEY_EXIT (283) for Esc or KEY_CTRL_T (20) for Ctrl-T;
// -1 when no menu is open.  The menu needs at least one selectable item; with
// none it returns -1 at once.
int menu_run();
// Redraws what lay under the most recently opened menu, releases its window
// and pops it.  Does nothing when no menu is open.
void menu_close();
// Makes index current and scrolls so that it shows, for opening a popup on
// the present value.
void menu_set_current(Menu *menu, int index);
// Draws the visible items of an open menu.
void menu_draw_items(Menu *menu);
// The popup choice of the lists and grids: opens menu on choice (limited to
// the menu's last item), runs it until it returns an index or KEY_EXIT
// (special-key hotkeys are not chosen here), closes it and returns the
// result.
int menu_popup(Menu *menu, int choice);
// Fills width bytes of buffer with spaces and copies the text of item index
// into it, centred (start width / 2 - length / 2, not below 0), cut at the
// buffer's end.  An index outside the menu leaves the spaces.  No NUL is
// written.
void menu_item_centered(const Menu *menu, int index, char *buffer, int width);
// The same without the limit to the menu's count, for the item a grid's
// choice cell shows: it may lie past the items offered, and the menu's item
// table must hold it.
void menu_shown_item_centered(const Menu *menu, int index, char *buffer, int width);
// Number of menus open.
int menu_depth();
