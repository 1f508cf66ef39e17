// Driver package registration and removal: the description writers, the
// idtools runs, the device nodes and the two operations that tie them
// together inside one message box.  Boards are 0 to 3 inside the record;
// letters e to h and ports 1 to 8 in the device names.
#include "system/registration.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/boards.h"
#include "config/tunables.h"
#include "platform/command.h"
#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/read_whole.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "system/admin_lock.h"
#include "system/flags.h"
#include "system/login.h"
#include "system/ports.h"

namespace {

const char IDTOOLS_DIR[] = "/etc/conf/bin";
const char NODE_DIR[] = "/etc/conf/node.d";
const char SDEVICE_DIR[] = "/etc/conf/sdevice.d";
const char PACKAGE_DIR[] = "/etc/conf/pack.d/q7a8";
const char IDINSTALL_OUT[] = "/tmp/err";
const char IDINSTALL_ERR[] = "/tmp/er1";

const char MASTER_LINE[] = "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n";

// What an exit in the middle of each operation leaves unfinished.
const char REGISTRATION_UNFINISHED[] = "RUVA Velmora Family driver registration interrupted, not finished !";
const char REMOVAL_UNFINISHED[] = "RUVA Velmora Family driver removal interrupted, not finished !";

}  // namespace

// Interrupt type of the System description for a board type code.
int interrupt_type(int type)
{
    if (type == 7 || type == 8 || type == 9 || (type >= 13 && type <= 20))
        return 4;
    return 1;
}

namespace {

// True when the package is known to the idtools.
bool installed()
{
    return (package_installed & 1) != 0;
}

// Host path of an idtool.
std::string idtool_host_path(const char *name)
{
    return std::string(IDTOOLS_DIR) + "/" + name;
}

// Path of this machine of an idtool, to run it.
std::string idtool(const char *name)
{
    return host_path(idtool_host_path(name));
}

// Runs an idtool with its output thrown away; returns its status.
int run_idtool(const char *name, std::vector<std::string> args)
{
    CommandSpec spec;
    spec.argv.push_back(idtool(name));
    for (std::string &a : args)
        spec.argv.push_back(a);
    spec.ignore_hang_up = true;
    return run_command(spec);
}

// True when the host file can be opened for reading.
bool can_open(const std::string &path)
{
    int fd = host_open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Appends formatted text at *length; false when it does not fit.
bool append_text(char *buffer, int capacity, int *length, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + *length, static_cast<size_t>(capacity - *length), format, args);
    va_end(args);
    if (n < 0 || n >= capacity - *length) {
        buffer[*length] = '\0';
        return false;
    }
    *length += n;
    return true;
}

}  // namespace

// Formats the Node description from BoardConfig.
int format_node_description(char *buffer, int capacity)
{
    if (capacity < 1)
        return -1;
    int length = 0;
    buffer[0] = '\0';
    if (!append_text(buffer, capacity, &length, "%s\t%s\tc\t255\n", DRIVER_NAME, DRIVER_NAME))
        return -1;
    for (int board = 0; board < MAX_BOARDS; board++) {
        int type = BoardConfig.boardType[board];
        if (type == 0)
            continue;
        char lower = board_letter(board);
        char upper = static_cast<char>(lower - 'a' + 'A');
        for (int p = 1; p <= device_port_count(type); p++) {
            int minor = board * PORTS_PER_BOARD + p - 1;
            if (!append_text(buffer, capacity, &length, "%s\ttty%c1%d\tc\t%d\n", DRIVER_NAME, lower, p, minor) ||
                !append_text(buffer, capacity, &length, "%s\ttty%c1%d\tc\t%d\n", DRIVER_NAME, upper, p, minor + 128))
                return -1;
        }
    }
    return length;
}

// Formats the System description from BoardConfig.
int format_system_description(char *buffer, int capacity)
{
    if (capacity < 1)
        return -1;
    int length = 0;
    buffer[0] = '\0';
    bool any = false;
    for (int board = 0; board < MAX_BOARDS; board++) {
        int type = BoardConfig.boardType[board];
        if (type == 0)
            continue;
        any = true;
        int irq = BoardConfig.irq[board] == 2 ? 9 : BoardConfig.irq[board];
        if (!append_text(buffer, capacity, &length, "%s\tY\t255\t7\t%d\t%d\t0\t0\t0\t0\t-1\n", DRIVER_NAME,
                         interrupt_type(type), irq))
            return -1;
    }
    if (any)
        return length;
    if (installed())
        return append_text(buffer, capacity, &length, "%s\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n", DRIVER_NAME) ? length
                                                                                                            : -1;
    return append_text(buffer, capacity, &length, "%s\tY\t255\t7\t1\t0\t0\t0\t0\t0\n", DRIVER_NAME) ? length : -1;
}

// Where the Node description goes.
const char *node_description_path()
{
    static char path[64];
    if (installed())
        snprintf(path, sizeof path, "%s/%s", NODE_DIR, DRIVER_NAME);
    else
        snprintf(path, sizeof path, "Node");
    return path;
}

// Where the System description goes.
const char *system_description_path()
{
    static char path[64];
    if (installed())
        snprintf(path, sizeof path, "%s/%s", SDEVICE_DIR, DRIVER_NAME);
    else
        snprintf(path, sizeof path, "System");
    return path;
}

// Writes the Node description whole.
int write_node_description()
{
    char text[DESCRIPTION_MAX];
    int length = format_node_description(text, sizeof text);
    if (length < 0)
        return -1;
    return file_replace_data(node_description_path(), text, static_cast<size_t>(length));
}

// Writes the System description whole, with idresadd around it once installed.
int write_system_description()
{
    char text[DESCRIPTION_MAX];
    int length = format_system_description(text, sizeof text);
    bool resadd = installed() && can_open(idtool_host_path("idresadd"));
    if (resadd)
        run_idtool("idresadd", {"-d", DRIVER_NAME});
    int result = -1;
    if (length >= 0)
        result = file_replace_data(system_description_path(), text, static_cast<size_t>(length));
    // Recorded again also when the write failed: the old description stands.
    if (resadd)
        run_idtool("idresadd", {DRIVER_NAME});
    return result;
}

// Writes the Master description for a first installation.
int write_master_description()
{
    if (installed())
        return 0;
    return file_replace_data("Master", MASTER_LINE, sizeof MASTER_LINE - 1);
}

// Removes the driver's own nodes from /dev.
void remove_device_nodes()
{
    std::vector<std::string> names = {DRIVER_NAME};
    for (int i = 0; i < PORT_NODE_NAMES; i++) {
        char name[8];
        port_node_name(i, name);
        names.push_back(name);
    }
    for (const std::string &name : names) {
        std::string path = "/dev/" + name;
        struct stat st;
        if (host_lstat(path, &st) == 0 && !S_ISDIR(st.st_mode))
            host_unlink(path);
    }
}

namespace {

// Copies the administration utility from the parent of the current directory
// into the package directory, keeping its mode.  Failures are not reported.
void copy_utility()
{
    static const char source[] = "../ruvaadm";
    int fd = host_open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st;
    std::string data;
    int rc = read_whole(fd, data, SIZE_MAX, &st);
    close(fd);
    if (rc != 0)
        return;
    std::string target = std::string(PACKAGE_DIR) + "/ruvaadm";
    file_replace_data_mode(target, data.data(), data.size(), st.st_mode & 0777);
}

// Marks an operation begun.  It needs no answer until its end, so a
// terminal lost meanwhile lets it run to its end (screen/keyboard.h).
void operation_begin(const char *unfinished)
{
    unfinished_operation = unfinished;
    terminal_defer_loss(true);
}

// Marks the operation ended (done, or ended at a step the user is told of).
void operation_end()
{
    unfinished_operation = nullptr;
    terminal_defer_loss(false);
}

// Ends a registration or removal at a failed step: the reasons, a key, the
// box closed.  The operation is no longer unfinished: the user was told.
void abort_box(const char *reason, const char *second = nullptr)
{
    operation_end();
    msgbox_add_line(reason);
    if (second != nullptr)
        msgbox_add_line(second);
    msgbox_add_line("Please press any key to continue.");
    get_key();
    msgbox_close();
}

}  // namespace

// The line that names a file that could not be written.
const char *write_failed_line(const char *path, int error)
{
    static char line[128];
    if (error == ESTALE)
        snprintf(line, sizeof line, "File changed by another program meanwhile ! Not written: %s", path);
    else
        snprintf(line, sizeof line, "File write error ! Cannot write %s", path);
    return line;
}

namespace {

// Ends a registration at a file that could not be written (errno tells why).
void write_failed(const char *path)
{
    abort_box(write_failed_line(path, errno));
}

// Runs idinstall -a with its output in /tmp/err and /tmp/er1, opened safely
// here.  Returns its status; -1 with *refused set when an output file was
// refused.
int run_idinstall_add(const char **refused)
{
    int out = create_output_file(IDINSTALL_OUT);
    if (out < 0) {
        *refused = IDINSTALL_OUT;
        return -1;
    }
    int err = create_output_file(IDINSTALL_ERR);
    if (err < 0) {
        close(out);
        *refused = IDINSTALL_ERR;
        return -1;
    }
    CommandSpec spec;
    spec.argv = {idtool("idinstall"), "-a", "-k", DRIVER_NAME};
    spec.out_fd = out;
    spec.err_fd = err;
    spec.ignore_hang_up = true;
    int status = run_command(spec);
    close(out);
    close(err);
    return status;
}

}  // namespace

// Carries out the registration's steps without a word to anyone.
int register_driver_files(RegistrationReport *report)
{
    *report = RegistrationReport{};
    auto fail = [&](RegistrationStep step, const char *path) {
        report->failed_step = step;
        report->failed_path = path;
        report->error = errno;
        return -1;
    };
    report->step = REG_NODE_DESCRIPTION;
    if (write_node_description() < 0)
        return fail(REG_NODE_DESCRIPTION, node_description_path());
    report->step = REG_SYSTEM_DESCRIPTION;
    if (write_system_description() < 0)
        return fail(REG_SYSTEM_DESCRIPTION, system_description_path());
    report->step = REG_MASTER_DESCRIPTION;
    if (write_master_description() < 0)
        return fail(REG_MASTER_DESCRIPTION, "Master");
    report->step = REG_IDINSTALL;
    if (!installed()) {
        const char *refused = nullptr;
        if (run_idinstall_add(&refused) != 0) {
            fail(REG_IDINSTALL, refused);
            report->idinstall_failed = true;
            return -1;
        }
        copy_utility();
    }
    report->step = REG_TUNABLES;
    if (write_driver_config() < 0)
        return fail(REG_TUNABLES, DRIVER_CONFIG_PATH);
    report->step = REG_DEVICE_NODES;
    remove_device_nodes();
    report->idmknod_status = run_idtool("idmknod", {});
    const char *failed = nullptr;
    report->step = REG_LOGIN_ENTRIES;
    if (write_login_entries(&failed) < 0)
        return fail(REG_LOGIN_ENTRIES, failed);
    report->step = REG_AUTOPUSH;
    if (update_autopush_entry(AUTOPUSH_INSTALL, &failed) < 0)
        return fail(REG_AUTOPUSH, failed);
    report->step = REG_STEPS;
    rebuild_needed = 1;
    return 0;
}

// Registers the driver after a configuration change.
int register_driver()
{
    if (!admin_may_change()) {
        admin_refusal_box();
        return -1;
    }
    operation_begin(REGISTRATION_UNFINISHED);
    msgbox_open(70, 10);
    if (installer_mode) {
        msgbox_add_line("Copying driver files and configuring system. Please wait ...");
    } else {
        msgbox_add_line("RUVA Velmora Family configuration is changed or set.");
        msgbox_add_line("Modifying the system file. Please wait ...");
    }
    RegistrationReport report;
    if (register_driver_files(&report) < 0) {
        if (report.idinstall_failed) {
            static const char IDINSTALL_FAILED[] = "Idinstall error ! Abort install RUVA Velmora Family device driver.";
            if (report.failed_path != nullptr)
                abort_box(write_failed_line(report.failed_path), IDINSTALL_FAILED);
            else
                abort_box(IDINSTALL_FAILED);
        } else {
            abort_box(write_failed_line(report.failed_path, report.error));
        }
        return -1;
    }
    operation_end();
    msgbox_add_line("Press any key to continue !");
    get_key();
    msgbox_close();
    return 0;
}

namespace {

// Gives the interrupt signal back to the program's handler.
void restore_interrupt()
{
    if (program_interrupt_handler != nullptr)
        signal_catch(SIGNAL_INTERRUPT, program_interrupt_handler);
    else
        signal_default(SIGNAL_INTERRUPT);
}

}  // namespace

// Removes the driver package and every entry made for it.
int remove_driver()
{
    if (!admin_may_change()) {
        admin_refusal_box();
        return -1;
    }
    signal_ignore(SIGNAL_INTERRUPT);
    operation_begin(REMOVAL_UNFINISHED);
    msgbox_open(70, 10);
    msgbox_add_line("Remove RUVA Velmora Family and modify system file ...");
    const char *failed = nullptr;
    if (update_autopush_entry(AUTOPUSH_REMOVE, &failed) < 0) {
        write_failed(failed);
        restore_interrupt();
        return -1;
    }
    if (installed() && run_idtool("idinstall", {"-d", DRIVER_NAME}) != 0) {
        // The package stays installed, so its autopush entry goes back.
        update_autopush_entry(AUTOPUSH_INSTALL);
        abort_box("Idinstall error ! Abort removal RUVA Velmora Family device driver.");
        restore_interrupt();
        return -1;
    }
    set_config_defaults();
    remove_device_nodes();
    if (write_login_entries(&failed) < 0) {
        write_failed(failed);
        restore_interrupt();
        return -1;
    }
    msgbox_add_line("RUVA Velmora Family device driver is removed.");
    msgbox_add_line("Please reinstall, if necessary.");
    rebuild_needed = 1;
    operation_end();
    msgbox_add_line("Removal RUVA Velmora Family completed. Press any key to continue !");
    get_key();
    msgbox_close();
    restore_interrupt();
    return 0;
}
