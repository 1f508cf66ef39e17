// The main menu and its loop.  The menu is centred on the screen.
#include "app/main_menu.h"

#include <cstdio>

#include "app/shell.h"
#include "monitor/throughput.h"
#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screens/advanced_config.h"
#include "screens/basic_config.h"
#include "screens/removal.h"
#include "screens/screen_util.h"
#include "system/rebuild.h"
#include "system/registration.h"
#include "terminal/emulation.h"

namespace {

// The order is fixed by main_loop, which acts on the zero-based position of the chosen entry: 0 is
// the basic configuration, 5 is Exit. Moving an entry means renumbering the cases there.
MenuItem main_items[] = {
    {1, " Basic configuration    ", 'B', 0, 0}, {1, " Advanced configuration ", 'A', 0, 0},
    {1, " Port monitoring        ", 'P', 0, 0}, {1, " Terminal emulation     ", 'T', 0, 0},
    {1, " Driver removal         ", 'D', 0, 0}, {1, " Exit                   ", 'E', 0, 0},
};

}  // namespace

Menu main_menu = {-1, -1, "MAIN MENU", 6, 0, 0, nullptr, 6, main_items, {}, 0};

void basic_config_entry()
{
    // Bit 0 is dropped before the check so that an earlier finding cannot stand in for the present
    // one; the other bits are kept.
    package_installed &= ~1;
    check_driver_package();
    if (os_variant != 0 && os_variant != 2) {
        notice("The OS does not support !");
        return;
    }
    if (!(package_installed & 1))
        driver_missing_box("RUVA Velmora Family");
    else
        basic_config_screen();
}

namespace {

// The box refusing the driver removal to a user other than root.
void only_root_box()
{
    msgbox_open(54, 3);
    msgbox_add_line(" ***************************************************\n");
    msgbox_add_line(" Only root can remove the Ruva Velmora Family Boards\n");
    msgbox_add_line(" ***************************************************\n");
    get_key();
    msgbox_close();
}

}  // namespace

void main_loop()
{
    menu_open(&main_menu);
    for (;;) {
        int choice = menu_run();
        // Tested ahead of the switch, since a break inside it would leave only the switch and not
        // the loop.
        if (choice == 5 || choice == KEY_EXIT)
            break;
        switch (choice) {
        case 0:
            basic_config_entry();
            break;
        case 1:
            advanced_config_screen();
            break;
        case 2:
            port_monitor_screen();
            break;
        case 3:
            // The emulation runs with the menu closed. Drawing the title bar clears the whole
            // screen, so the menu can be opened again only after it.
            menu_close();
            terminal_menu();
            draw_title_bar();
            menu_open(&main_menu);
            break;
        case 4:
            if (effective_uid() != 0)
                only_root_box();
            else
                driver_removal_screen();
            break;
        default:
            break;
        }
    }
    // Reached only by leaving the loop, so changes saved over several visits are registered once.
    // An exit through program_exit on a signal skips both this and the rebuild question.
    if (config_saved & 1)
        register_driver();
    if (rebuild_needed)
        offer_kernel_rebuild();
    menu_close();
}
