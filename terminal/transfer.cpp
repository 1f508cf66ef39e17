// The advanced transfer modes.  The transfer screens are not built yet: the
// terminal menu's entry comes straight back.
#include "terminal/transfer.h"

// Placeholder of the transfer menu: nothing to run yet.
void transfer_menu()
{
}
