// Field editors: the plain editor and the secret editor.
//
// Fields sit at window-relative (column, row); the terminal cursor is put at
// absolute (left + column + pos, top + row) while a key is awaited.
#include "screen/editor.h"

#include <cstring>

#include "screen/kit_util.h"

namespace {

// Shows the whole buffer at the field's place.
void show_field(Window *w, int column, int row, const char *buffer, int first, int second)
{
    w->first_color = first;
    w->second_color = second;
    put_at(w, column, row, buffer, static_cast<int>(strlen(buffer)), first, second);
}

// Shows the secret display: 17 spaces, then stars stars padded to 17.
void show_stars(Window *w, int column, int row, int stars, int first, int second)
{
    w->first_color = first;
    w->second_color = second;
    put_at(w, column, row, blank_line, SECRET_DISPLAY, first, second);
    char shown[SECRET_DISPLAY];
    if (stars > SECRET_DISPLAY)
        stars = SECRET_DISPLAY;
    if (stars < 0)
        stars = 0;
    memset(shown, ' ', sizeof shown);
    memset(shown, '*', stars);
    put_at(w, column, row, shown, SECRET_DISPLAY, first, second);
}

// True for the keys that end the plain editor and are returned as they are.
bool ends_plain(KeyCode key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_CTRL_A:
    case KEY_CTRL_D:
    case KEY_CTRL_F:
    case KEY_CTRL_G:
    case KEY_CTRL_L:
    case KEY_CTRL_P:
    case KEY_CTRL_R:
    case KEY_CTRL_T:
    case KEY_CTRL_U:
    case KEY_CTRL_Z:
        return true;
    default:
        return key >= 256;
    }
}

// Keys the secret editor ignores.
bool ignored_by_secret(KeyCode key)
{
    switch (key) {
    case KEY_CTRL_D:
    case KEY_CTRL_G:
    case KEY_TAB:
    case KEY_CTRL_L:
    case KEY_CTRL_R:
    case KEY_CTRL_T:
    case KEY_CTRL_U:
    case KEY_INSERT:
    case KEY_RIGHT:
    case KEY_LEFT:
    case KEY_HOME:
    case KEY_PGDN:
    case KEY_PGUP:
    case KEY_END:
        return true;
    default:
        return false;
    }
}

// Keys that end the secret editor and cut the buffer after what was typed.
bool ends_secret_with_cut(KeyCode key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_CTRL_A:
    case KEY_CTRL_Z:
    case KEY_EXIT:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Removes the character at p, keeping the text's length.
void delete_char(char *p)
{
    if (!p || *p == '\0')
        return;
    while (p[1] != '\0') {
        p[0] = p[1];
        p++;
    }
    p[0] = ' ';
}

// Moves the text from p one place right, losing its last character.
void insert_gap(char *p)
{
    if (!p || *p == '\0')
        return;
    size_t len = strlen(p);
    memmove(p + 1, p, len - 1);
}

// Edits the buffer in place until a key ends editing.
KeyCode edit_field(Window *w, int column, int row, char *buffer, int size, int first, int second)
{
    // Only positions inside the text are edited: nothing is written past it.
    int limit = static_cast<int>(strlen(buffer));
    if (size < limit)
        limit = size;
    int pos = 0;
    KeyCode key;
    for (;;) {
        show_field(w, column, row, buffer, first, second);
        goto_xy(w->left + column + pos, w->top + row);
        key = get_key();
        if (key == KEY_BACKSPACE) {
            if (pos == 0) {
                delete_char(buffer);
            } else {
                delete_char(buffer + pos - 1);
                pos--;
            }
        } else if (key == KEY_DELETE) {
            delete_char(buffer + pos);
        } else if (key == KEY_LEFT) {
            if (pos == 0)
                break;
            pos--;
        } else if (key == KEY_RIGHT) {
            if (pos >= limit - 1)
                break;
            pos++;
        } else if (key == KEY_HOME) {
            pos = 0;
        } else if (key == KEY_INSERT || key == KEY_END) {
            // Insert has already switched insert mode.
        } else if (key == KEY_TAB) {
            key = KEY_RIGHT;
            break;
        } else if (ends_plain(key)) {
            break;
        } else if (key >= 0 && key < 256 && limit > 0) {
            if (insert_mode())
                insert_gap(buffer + pos);
            buffer[pos] = static_cast<char>(key);
            if (pos < limit - 1)
                pos++;
        }
    }
    show_field(w, column, row, buffer, first, second);
    return key;
}

// Edits a secret value, showing a star per character typed.
KeyCode edit_secret_field(Window *w, int column, int row, char *buffer, int size, int first, int second)
{
    int pos = 0;
    int stars = 0;
    // The last position holds a typed character and the cursor stays on it:
    // the cut then goes after it, so a value filling the field is kept whole.
    bool last_typed = false;
    KeyCode key;
    for (;;) {
        show_stars(w, column, row, stars, first, second);
        goto_xy(w->left + column + pos, w->top + row);
        key = get_key();
        if (ends_secret_with_cut(key)) {
            buffer[last_typed ? pos + 1 : pos] = '\0';
            break;
        }
        if (key == KEY_BACKSPACE) {
            if (last_typed) {
                delete_char(buffer + pos);
                last_typed = false;
                stars = pos;
            } else if (pos > 0) {
                delete_char(buffer + pos - 1);
                pos--;
                stars--;
            }
        } else if (key == KEY_DELETE) {
            delete_char(buffer + pos);
            if (last_typed) {
                last_typed = false;
                stars = pos;
            }
        } else if (ignored_by_secret(key)) {
            // nothing
        } else if (key >= 256) {
            break;
        } else if (key >= 0 && size > 0) {
            bool at_end = buffer[pos] == '\0';
            if (insert_mode())
                insert_gap(buffer + pos);
            buffer[pos] = static_cast<char>(key);
            if (at_end)
                buffer[pos + 1] = '\0';  // stays terminated, within size + 1 bytes
            if (pos < size - 1) {
                pos++;
                stars = pos;
            } else {
                last_typed = true;
                stars = size;
            }
        }
    }
    show_stars(w, column, row, stars, first, second);
    return key;
}
