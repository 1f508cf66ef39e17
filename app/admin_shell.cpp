// The administration utility's own start-up and exit: the screen with its
// interrupt handler, the orderly exit that also closes the terminal
// emulation's port, and the start-up sequence that ends in the main menu.
// Kept apart from the shared pieces in shell.cpp so that the installation
// utility, which links those, takes none of the main menu's screens with it.
#include <cstdio>
#include <cstdlib>

#include "app/interrupt.h"
#include "app/main_menu.h"
#include "app/shell.h"
#include "config/boards.h"
#include "config/tunables.h"
#include "platform/command.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "system/admin_lock.h"
#include "system/login.h"
#include "system/registration.h"
#include "system/workbuf.h"
#include "terminal/port.h"

// Installs the interrupt handler, starts the screen library, draws the title bar.
void start_screen()
{
    interrupt_exit = program_exit_on_signal;
    start_screen_for(interrupt_handler, program_exit, ADMIN_TITLE);
}

// Restores the terminal, frees the work buffer, removes the temporary files, status 0.
void program_exit()
{
    signal_ignore(SIGNAL_INTERRUPT);
    if (port_fd > 0)
        close_port();
    end_program_screen();
    signal_default(SIGNAL_INTERRUPT);
    fflush(stdout);
    exit(0);
}

// program_exit as a signal handler; a hang-up in the middle of a
// registration or removal lets it finish first.
void program_exit_on_signal(int sig)
{
    if (hang_up_put_off(sig))
        return;
    program_exit();
}

// The start-up sequence of the administration utility.
void ruvaadm_main()
{
    installer_mode = 0;
    clear_terminal();
    identify_os_or_end();
    check_driver_package();
    if (!(package_installed & 1)) {
        print_banner();
        printf("\nThe RUVA Velmora Family device driver cannot be found !");
        printf("\nPlease reinstall RUVA Velmora Family device driver.\n");
        exit(1);
    }
    Window *box = startup_box();
    work_exit = program_exit;
    work_buffer_init();
    load_configuration();
    window_release(box);
    start_screen();
    // One administrator at a time; after waiting for another, its changes
    // are read afresh.
    AdminLockStart lock = admin_lock_start("ruvaadm", "only look, save nothing.");
    if (lock == ADMIN_LOCK_WAITED)
        load_configuration();
    // What a killed run left of its replacements goes first.
    if (lock != ADMIN_LOCK_WITHOUT && effective_uid() == 0)
        remove_registration_leftovers();
    main_loop();
    program_exit();
}
