// Driver removal screen: one confirmation notice, then the removal in its own
// message box.
#include "screens/removal.h"

#include "screen/msgbox.h"
#include "system/flags.h"
#include "system/registration.h"

// Asks for confirmation and removes the driver.
void driver_removal_screen()
{
    KeyCode key;
    do {
        key = notice("Are you sure to remove RUVA Velmora Family driver ? (Y/N)");
    } while (key != 'y' && key != 'Y' && key != 'n' && key != 'N');
    if (key == 'n' || key == 'N')
        return;
    remove_driver();
    config_saved = 0;
}
