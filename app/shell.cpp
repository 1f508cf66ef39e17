// The program shell: the start-up pieces both programs share (start-up
// checks, start-up box, title bar, the start of the screen with a program's
// own interrupt handler).  The administration utility's exit and start-up
// sequence are in admin_shell.cpp, the installation utility's in
// installer.cpp.  Coordinates are absolute screen columns and rows.
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "config/boards.h"
#include "config/tunables.h"
#include "platform/command.h"
#include "platform/exit_undo.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "system/login.h"
#include "system/workbuf.h"

namespace {

const char VERSION[] = RUVA_VERSION;

}  // namespace

const char ADMIN_TITLE[] = "RUVA Velmora Family Administration Utility (Ver. %s)";

// Sets the operating-system variant (always 2).
void identify_os()
{
    os_variant = 255;
    os_variant = 2;
}

// Identifies the variant or ends the program.
void identify_os_or_end()
{
    identify_os();
    if (os_variant == 255) {
        printf("\nCan not identify O.S. !\n");
        exit(1);
    }
}

// Puts off a hang-up that comes during a registration or removal.
bool hang_up_put_off(int sig)
{
    if (sig != SIGNAL_HANGUP || unfinished_operation == nullptr)
        return false;
    terminal_mark_lost();
    signal_ignore(SIGNAL_HANGUP);
    return true;
}

// Reads the labels, the configuration and the login settings.
void load_configuration()
{
    read_getty_labels();
    set_config_defaults();
    read_driver_config();
    set_default_port_getty();
    read_port_getty();
}

// Clears the plain terminal.
void clear_terminal()
{
    static const char seq[] = "\033[H\033[2J";
    fflush(stdout);
    ssize_t r = write(1, seq, sizeof seq - 1);
    (void)r;
}

// Prints the maker's two-line banner.
void print_banner()
{
    printf("RUVA Velmora Family Multiport Serial Boards, (C) Copyright 2004 RUVA Corp.\n");
    printf("Administration utility for the q7a8 device driver, Ver. %s\n", VERSION);
}

// The start-up box of the administration utility.
Window *startup_box()
{
    return startup_box_colored(COLOR_PLAIN, COLOR_PLAIN, COLOR_PLAIN, COLOR_BLINK);
}

// The start-up box in the given colours (frame and first line, "Please wait").
Window *startup_box_colored(int first, int second, int wait_first, int wait_second)
{
    Window *w = window_create(23, 9, 56, 12);
    set_color(first, second);
    window_draw_frame(w, FRAME_SINGLE);
    static const char checking[] = "System checking and initializing";
    static const char wait[] = "Please wait";
    put_text_at(checking, sizeof checking - 1, 24, 10);
    set_color(wait_first, wait_second);
    put_text_at(wait, sizeof wait - 1, 35, 11);
    set_color(first, second);
    return w;
}

// The background and the administration utility's title bar.
void draw_title_bar()
{
    draw_titled_bar(ADMIN_TITLE);
}

// The background and the title bar with the title made from title_format.
void draw_titled_bar(const char *title_format)
{
    root_window->first_color = COLOR_TEXT;
    root_window->second_color = COLOR_BACK;
    set_color(COLOR_PLAIN, COLOR_PLAIN);
    clear_screen();
    set_color(COLOR_TEXT, COLOR_BACK);
    fill_region(root_window->left, root_window->top, root_window->right, root_window->bottom, 176);

    Window *bar = window_create(0, 0, 79, 2);
    bar->first_color = COLOR_TEXT;
    bar->second_color = COLOR_BACK;
    set_color(COLOR_TEXT, COLOR_BACK);
    fill_region(bar->left, bar->top, bar->right, bar->bottom, ' ');
    window_draw_frame(bar, FRAME_SINGLE);
    window_release(bar);

    Window *title = window_create(1, 1, 78, 1);
    title->first_color = COLOR_TEXT;
    title->second_color = COLOR_BACK;
    char text[80];
    snprintf(text, sizeof text, title_format, VERSION);
    window_put_centered(title, 0, text);
    window_release(title);
}

namespace {

// The program's exit on a lost terminal.
void (*lost_exit)();

// The terminal is gone: the exit says so to what it undoes.
void terminal_lost()
{
    exit_undo_note("the terminal was lost");
    if (lost_exit != nullptr)
        lost_exit();
}

}  // namespace

// Installs handler, starts the screen library, sets lost as the exit on a lost
// terminal and draws the title bar.
void start_screen_for(SignalHandler handler, void (*lost)(), const char *title_format)
{
    program_interrupt_handler = handler;
    signal_catch_all(handler);
    screen_init();
    work_notice = notice;
    lost_exit = lost;
    set_terminal_lost_handler(terminal_lost);
    draw_titled_bar(title_format);
}

// Ends the screen and cleans up what both programs leave behind.
void end_program_screen()
{
    // What a screen changed outside the program for a while goes back first.
    exit_undo_run();
    // An exit in the middle of a registration or removal says so in its box
    // before the screen goes, and again on the cleared terminal, where it
    // stays readable.
    if (unfinished_operation != nullptr)
        msgbox_add_line(unfinished_operation);
    set_color(COLOR_BLACK, COLOR_TEXT);  // background first: meant, the order the shell leaves
    screen_end();
    work_buffer_free();
    clear_terminal();
    remove_own_file("/tmp/err");
    remove_own_file("/tmp/er1");
    if (unfinished_operation != nullptr) {
        printf("%s\nThe system files hold either their old or their new content; please run ruvaadm again.\n",
               unfinished_operation);
        fflush(stdout);
    }
}
