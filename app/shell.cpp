// The program shell: start-up checks, start-up box, title bar, orderly exit.
// Coordinates are absolute screen columns and rows.
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/interrupt.h"
#include "app/main_menu.h"
#include "config/boards.h"
#include "config/tunables.h"
#include "platform/command.h"
#include "platform/host.h"
#include "platform/signals.h"
#include "screen/msgbox.h"
#include "system/login.h"
#include "system/workbuf.h"
#include "terminal/port.h"

static const char DRIVER_OBJECT[] = "/etc/conf/pack.d/q7a8/Driver.o";
static const char VERSION[] = "1.7";

void identify_os()
{
    os_variant = 255;
    os_variant = 2;
}

void check_driver_package()
{
    if (os_variant != 0 && os_variant != 2)
        return;
    int fd = open(host_path(DRIVER_OBJECT).c_str(), O_RDONLY);
    if (fd >= 0) {
        close(fd);
        package_installed |= 1;
    }
}

void clear_terminal()
{
    static const char seq[] = "\033[H\033[2J";
    fflush(stdout);
    ssize_t r = write(1, seq, sizeof seq - 1);
    (void)r;
}

void print_banner()
{
    printf("RUVA Velmora Family Multiport Serial Boards, (C) Copyright 2004 RUVA Corp.\n");
    printf("Administration utility for the q7a8 device driver, Ver. %s\n", VERSION);
}

Window *startup_box()
{
    Window *w = window_create(23, 9, 56, 12);
    set_color(0, 0);
    window_draw_frame(w, FRAME_SINGLE);
    static const char checking[] = "System checking and initializing";
    static const char wait[] = "Please wait";
    put_text_at(checking, sizeof checking - 1, 24, 10);
    set_color(0, 5);
    put_text_at(wait, sizeof wait - 1, 35, 11);
    set_color(0, 0);
    return w;
}

void draw_title_bar()
{
    root_window->first_color = 37;
    root_window->second_color = 44;
    set_color(0, 0);
    clear_screen();
    set_color(37, 44);
    fill_region(root_window->left, root_window->top, root_window->right, root_window->bottom, 176);

    Window *bar = window_create(0, 0, 79, 2);
    bar->first_color = 37;
    bar->second_color = 44;
    set_color(37, 44);
    fill_region(bar->left, bar->top, bar->right, bar->bottom, ' ');
    window_draw_frame(bar, FRAME_SINGLE);
    window_release(bar);

    Window *title = window_create(1, 1, 78, 1);
    title->first_color = 37;
    title->second_color = 44;
    char text[80];
    snprintf(text, sizeof text, "RUVA Velmora Family Administration Utility (Ver. %s)", VERSION);
    window_put_centered(title, 0, text);
    window_release(title);
}

void start_screen()
{
    program_interrupt_handler = interrupt_handler;
    signal_catch_all(interrupt_handler);
    screen_init();
    work_notice = notice;
    set_terminal_lost_handler(program_exit);
    draw_title_bar();
}

void program_exit()
{
    signal_ignore(SIGNAL_INTERRUPT);
    if (port_fd > 0)
        close_port();
    set_color(40, 37);
    screen_end();
    work_buffer_free();
    clear_terminal();
    remove_own_file(host_path("/tmp/err"));
    remove_own_file(host_path("/tmp/er1"));
    signal_default(SIGNAL_INTERRUPT);
    fflush(stdout);
    exit(0);
}

void program_exit_on_signal(int)
{
    program_exit();
}

void ruvaadm_main()
{
    installer_mode = 0;
    clear_terminal();
    identify_os();
    if (os_variant == 255) {
        printf("\nCan not identify O.S. !\n");
        exit(1);
    }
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
    read_getty_labels();
    set_config_defaults();
    read_driver_config();
    set_default_port_getty();
    read_port_getty();
    window_release(box);
    start_screen();
    main_loop();
}
