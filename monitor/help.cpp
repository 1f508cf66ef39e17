// The key help boxes of the port monitor and the port status view.
#include "monitor/help.h"

#include <cstring>

#include "screen/msgbox.h"

// Holds the key texts of two screens and shows such a list in a box until a key is pressed. The
// null at the end of a list is its only length mark. Texts are padded to one width within a list,
// 40 characters here and 38 in the next.
const char *const monitor_help_lines[] = {
    " Up, Down      choose a port            ", " Enter, Space  status of the port       ",
    " PgUp, PgDn    previous, next board     ", " Home          reset the counts         ",
    " E             line errors, or traffic  ", " T             port test of the board   ",
    " + / -         longer, shorter interval ", " Esc           back to the menu         ",
    " F1            this help                ", nullptr,
};

const char *const status_help_lines[] = {
    " PgUp, PgDn  previous, next port      ", " B           send a break (0.25 s)    ",
    " L           send a long break (2 s)  ", " D           drop or raise DTR        ",
    " R           drop or raise RTS        ", " Esc         back to the monitor      ",
    " F1          this help                ", nullptr,
};

// Shows the keys in a box until a key is pressed.
void show_key_help(const char *title, const char *const *lines)
{
    int count = 0;
    // Starts from the title, so a title longer than every line still fits. For status_help_lines
    // with a short title the loop ends at 7 lines and width 38.
    int width = static_cast<int>(strlen(title));
    while (lines[count]) {
        int n = static_cast<int>(strlen(lines[count]));
        if (n > width)
            width = n;
        count++;
    }
    msgbox_open_titled(width, count, title);
    for (int i = 0; i < count; i++)
        msgbox_add_line(lines[i]);
    // The key only closes the box; its value is dropped.
    get_key();
    msgbox_close();
}
