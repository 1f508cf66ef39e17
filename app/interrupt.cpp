// The interrupt handler.  It runs on top of any screen operation, allocates
// nothing and puts the cursor back where it was.
#include "app/interrupt.h"

#include <unistd.h>

#include "app/shell.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "terminal/port.h"

SignalHandler interrupt_exit;

void interrupt_handler(int sig)
{
    if (hang_up_put_off(sig))
        return;
    signal_catch_all(interrupt_exit);
    int offset = get_cursor_offset();
    if (port_fd > 0)
        notice("Any key to send DEL key, DEL to abort program.");
    else
        notice("SIGNAL: any key to continue, DEL to abort program.");
    while (read_byte_timed() >= 0)
        get_key();
    set_cursor_offset(offset);
    if (port_fd > 0) {
        port_send_del();
        clear_if_terminal();
    }
    signal_catch_all(interrupt_handler);
}
