// The installation utility's straight-line run, its interrupt handler, its
// abort and its exit.  Paths of the host are opened inside the host root
// (platform/host.h); the texts shown keep the host's own paths.
#include "app/installer.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/shell.h"
#include "config/boards.h"
#include "config/tunables.h"
#include "platform/command.h"
#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/read_whole.h"
#include "platform/signals.h"
#include "platform/user.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "screens/basic_config.h"
#include "system/admin_lock.h"
#include "system/flags.h"
#include "system/login.h"
#include "system/rebuild.h"
#include "system/registration.h"
#include "system/workbuf.h"

int32_t exit_status = 0;

const char INSTALL_PACKAGE_DIR[] = "/tmp/ruva/q7a8";

namespace {

const char INSTALL_TITLE[] = "RUVA Velmora Family Installation Utility (Ver. %s)";
const char UTILITY[] = "ruvaadm";
const char UTILITY_TARGET[] = "/usr/bin/ruvaadm";
const char PACKAGE_UTILITY[] = "/tmp/ruva/ruvaadm";
const char PACKAGE_PARENT[] = "/tmp/ruva";
const char PACKAGE_DRIVER[] = "/tmp/ruva/q7a8/Driver.o";

// Set once the abort has begun: further signals are then let go.
volatile sig_atomic_t aborting = 0;

// Opens a regular file (a host path) for reading; -1 when it is none or
// cannot be opened.
int open_regular(const std::string &path, struct stat *st)
{
    int fd = host_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Copies one package file to its place, replacing the target whole.
int copy_package_file(const std::string &source, const std::string &target)
{
    struct stat st;
    int fd = open_regular(source, &st);
    if (fd < 0)
        return -1;
    std::string data;
    int rc = read_whole(fd, data, SIZE_MAX, &st);
    close(fd);
    if (rc != 0)
        return -1;
    return file_replace_data_mode(target, data.data(), data.size(), st.st_mode & 0777) == 0 ? 0 : -1;
}

namespace {

// True when the path names a readable regular file.
bool package_file_present(const std::string &path)
{
    struct stat st;
    int fd = open_regular(path, &st);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// True when nobody but the running user (the super-user) can change the
// file or directory at path: it is copied into the system from there.
bool only_ours(const std::string &path)
{
    struct stat st;
    if (host_stat(path, &st) != 0)
        return false;
    return static_cast<int>(st.st_uid) == process_uid() && (st.st_mode & 022) == 0;
}

}  // namespace

// Looks for the package's files and prints what is missing.
int check_package_files()
{
    struct Wanted {
        std::string path;   // host path
        const char *shown;  // what the user reads
        bool file;          // a file that must be present, else a directory
    };
    const Wanted wanted[] = {
        {UTILITY, "ruvaadm in the current directory", true},
        {PACKAGE_DRIVER, PACKAGE_DRIVER, true},
        {PACKAGE_UTILITY, PACKAGE_UTILITY, true},
        {".", "The current directory", false},
        {INSTALL_PACKAGE_DIR, INSTALL_PACKAGE_DIR, false},
        {PACKAGE_PARENT, PACKAGE_PARENT, false},
    };
    int missing = 0;
    int exposed = 0;
    for (const Wanted &w : wanted) {
        if (w.file && !package_file_present(w.path)) {
            if (missing++ == 0)
                printf("\nThe RUVA Velmora Family driver package is incomplete !");
            printf("\n%s cannot be found !", w.shown);
            continue;
        }
        if (!only_ours(w.path)) {
            if (missing + exposed++ == 0)
                printf("\nThe RUVA Velmora Family driver package is not safe to install !");
            printf("\n%s can be changed by users other than root !", w.shown);
        }
    }
    if (missing > 0)
        printf("\nPlease unpack the driver package again and run ruvainst from /tmp/ruva.\n");
    else if (exposed > 0)
        printf("\nPlease make the driver package owned and writable by root only.\n");
    fflush(stdout);
    return missing + exposed > 0 ? -1 : 0;
}

// Shows why the installation cannot go on, waits for a key and ends with 1.
[[noreturn]] static void installer_fail(const char *line)
{
    msgbox_open(74, 4);
    msgbox_add_line(line);
    msgbox_add_line("Installation aborted. Nothing further is changed.");
    msgbox_add_line("Press any key to continue.");
    get_key();
    msgbox_close();
    exit_status = 1;
    installer_exit();
}

namespace {

// Copies a file into place, or ends the installation with the reason.
void install_file(const std::string &source, const char *shown_source, const char *target)
{
    if (copy_package_file(source, target) == 0)
        return;
    char line[160];
    snprintf(line, sizeof line, "Cannot copy %s to %s !", shown_source, target);
    installer_fail(line);
}

// Enters the unpacked package directory, or ends the installation.
void enter_package_dir()
{
    if (host_chdir(INSTALL_PACKAGE_DIR) == 0)
        return;
    char line[160];
    snprintf(line, sizeof line, "Cannot change to the package directory %s !", INSTALL_PACKAGE_DIR);
    installer_fail(line);
}

// A signal while the abort runs: caught again and let go.  A hang-up in the
// middle of a registration lets it finish first.
void installer_abort_on_signal(int sig)
{
    if (hang_up_put_off(sig))
        return;
    if (aborting) {
        signal_catch_all(installer_abort_on_signal);
        return;
    }
    installer_abort();
}

// The terminal is gone or the work buffer ran out: the run ends unfinished.
void installer_end_unfinished()
{
    exit_status = 1;
    installer_exit();
}

}  // namespace

// Shows the interrupt notice; a second signal meanwhile aborts the installation.
void installer_interrupt_handler(int sig)
{
    if (hang_up_put_off(sig))
        return;
    signal_catch_all(installer_abort_on_signal);
    int offset = get_cursor_offset();
    notice("SIGNAL: any key to continue, DEL to abort program.");
    while (read_byte_timed() >= 0)
        get_key();
    set_cursor_offset(offset);
    signal_catch_all(installer_interrupt_handler);
}

// Removes the driver package and ends with status 1.
void installer_abort()
{
    aborting = 1;
    signal_catch_all(installer_abort_on_signal);
    program_interrupt_handler = installer_abort_on_signal;
    // The box of an interrupted registration or rebuild question goes first:
    // the removal opens its own.
    msgbox_close();
    // The registration may have added the package since start-up.
    package_installed = 0;
    check_driver_package();
    remove_driver();
    exit_status = 1;
    installer_exit();
}

// The orderly exit of the installation utility.
void installer_exit()
{
    signal_ignore(SIGNAL_INTERRUPT);
    end_program_screen();
    signal_default(SIGNAL_INTERRUPT);
    fflush(stdout);
    exit(exit_status);
}

// The installer's run from the root check to the exit.
void ruvainst_main()
{
    if (effective_uid() != 0) {
        printf(" The root privilege is needed to install Ruva Velmora Family.\n");
        printf(" Please try again when you have root privilege.\n");
        fflush(stdout);
        exit(-1);
    }
    installer_mode = 1;
    clear_terminal();
    identify_os_or_end();
    // A missing package is a first installation; an installed one an update.
    check_driver_package();
    if (check_package_files() < 0)
        exit(1);

    Window *box = startup_box_colored(COLOR_PLAIN, COLOR_BACK, COLOR_BLINK, COLOR_BACK);
    work_exit = installer_end_unfinished;
    work_buffer_init();
    load_configuration();
    window_release(box);
    start_screen_for(installer_interrupt_handler, installer_end_unfinished, INSTALL_TITLE);
    // One administrator at a time: without the lock nothing is installed.
    AdminLockStart lock = admin_lock_start("ruvainst", "end, install nothing.");
    if (lock == ADMIN_LOCK_WITHOUT) {
        exit_status = 1;
        installer_exit();
    }
    if (lock == ADMIN_LOCK_WAITED) {
        // The other program may have installed or removed the package.
        package_installed = 0;
        check_driver_package();
        load_configuration();
    }

    install_file(UTILITY, "ruvaadm", UTILITY_TARGET);
    enter_package_dir();
    if (package_installed & 1) {
        install_file("Driver.o", PACKAGE_DRIVER, "/etc/conf/pack.d/q7a8/Driver.o");
        install_file("../ruvaadm", PACKAGE_UTILITY, "/etc/conf/pack.d/q7a8/ruvaadm");
        rebuild_needed = 1;
    }
    basic_config_screen();
    // Registration runs whatever was answered; the rebuild question reads it.
    config_saved |= 1;
    enter_package_dir();
    // A registration that failed (its box said why) ends the run with 1.
    if (register_driver() < 0)
        exit_status = 1;
    if (rebuild_needed != 0)
        offer_kernel_rebuild();
    installer_exit();
}
