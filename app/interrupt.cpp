// The interrupt handler.  It runs on top of any screen operation, allocates
// nothing and puts the cursor back where it was.
#include "app/interrupt.h"

#include <unistd.h>

#include "app/shell.h"
#include "platform/exit_undo.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "terminal/port.h"

SignalHandler interrupt_exit;

namespace {

// How the program ends if a second signal comes during the notice of sig.
char ending[64];

// Writes the ending of a second signal at the notice of sig into ending,
// with nothing but async-signal-safe code.
void note_ending(int sig)
{
    static const char head[] = "signal ";
    static const char tail[] = " and a second signal at its notice";
    char digits[12];
    int n = 0;
    for (unsigned v = sig > 0 ? static_cast<unsigned>(sig) : 0u; n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    size_t at = 0;
    for (const char *c = head; *c; c++)
        ending[at++] = *c;
    while (n > 0)
        ending[at++] = digits[--n];
    for (const char *c = tail; *c && at + 1 < sizeof ending; c++)
        ending[at++] = *c;
    ending[at] = '\0';
    exit_undo_note(ending);
}

}  // namespace

void interrupt_handler(int sig)
{
    if (hang_up_put_off(sig))
        return;
    note_ending(sig);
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
    exit_undo_note(nullptr);
    signal_catch_all(interrupt_handler);
}
