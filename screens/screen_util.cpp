// Small pieces the configuration screens share: grid columns in the work
// buffer, the save question and whether its yes may keep the changes, the
// not-the-super-user box and the driver-not-installed box.
#include "screens/screen_util.h"

#include <cstdio>
#include <cstring>

#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "system/admin_lock.h"
#include "system/workbuf.h"

// Allocates the column records and their space-filled cells.
GridColumn *alloc_grid_columns(const ColumnLayout *layouts, int count, int cells, int32_t extra)
{
    auto *columns = static_cast<GridColumn *>(
        work_alloc_aligned(count * static_cast<int32_t>(sizeof(GridColumn)), alignof(GridColumn)));
    if (!columns)
        return nullptr;
    for (int c = 0; c < count; c++)
        if (!grid_column_build(columns[c], layouts[c], cells, extra, work_alloc))
            return nullptr;
    return columns;
}

// Asks question until the answer is y, Y, n or N.
bool ask_yes_no(const char *question)
{
    KeyCode key;
    do {
        key = notice(question);
    } while (key != 'y' && key != 'Y' && key != 'n' && key != 'N');
    return key == 'y' || key == 'Y';
}

// Shows the not-the-super-user box and waits for a key.
void not_root_box()
{
    msgbox_open(52, 4);
    msgbox_add_line(" It is recommanded/needed that log in as a root to  ");
    msgbox_add_line(" execute ruvaadm. Changes maked here cannot be saved");
    msgbox_add_line(" because the right is not enough. Please login as   ");
    msgbox_add_line(" a root again to set Ruva Velmora Family Boards.    ");
    get_key();
    msgbox_close();
}

// Whether a yes may keep the changes; tells why not.
bool save_allowed()
{
    if (effective_uid() != 0) {
        not_root_box();
        return false;
    }
    if (!admin_may_change()) {
        admin_refusal_box();
        return false;
    }
    return true;
}

// Shows the driver-not-installed box for the named driver and waits for a key.
void driver_missing_box(const char *name)
{
    char line[128];
    msgbox_open(70, 6);
    snprintf(line, sizeof line, "%s device driver is not installed !", name);
    msgbox_add_line(line);
    msgbox_add_line("For this function to be executable it is required that ");
    snprintf(line, sizeof line, "%s driver is installed first.", name);
    msgbox_add_line(line);
    msgbox_add_line("Press any key to continue...");
    get_key();
    msgbox_close();
}
