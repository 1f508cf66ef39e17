// Driver package registration and removal: the description writers, the
// idtools runs, the device nodes and the two operations that tie them
// together inside one message box.  Boards are 0 to 3 inside the record;
// letters e to h and ports 1 to 8 in the device names.
#include "system/registration.h"

#include <cstdarg>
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
#include "platform/signals.h"
#include "screen/msgbox.h"
#include "screen/terminal.h"
#include "system/flags.h"
#include "system/login.h"

const char DRIVER_NAME[] = "q7a8";

static const char IDTOOLS_DIR[] = "/etc/conf/bin";
static const char NODE_DIR[] = "/etc/conf/node.d";
static const char SDEVICE_DIR[] = "/etc/conf/sdevice.d";
static const char PACKAGE_DIR[] = "/etc/conf/pack.d/q7a8";
static const char IDINSTALL_OUT[] = "/tmp/err";
static const char IDINSTALL_ERR[] = "/tmp/er1";

static const char MASTER_LINE[] = "q7a8\tIp\tiSHcf\tq7a8\t0\t0\t0\t256\t-1\n";

// Lower-case letter of each board.
static const char board_letters[MAX_BOARDS + 1] = "efgh";

// Ports given nodes and login entries for a board type code.
int device_port_count(int type)
{
    switch (type) {
    case 9: case 15: case 19: case 20:
        return 2;
    case 2: case 6: case 8: case 13: case 16: case 17:
        return 4;
    default:
        return 8;
    }
}

// Interrupt type of the System description for a board type code.
int interrupt_type(int type)
{
    if (type == 7 || type == 8 || type == 9 || (type >= 13 && type <= 20))
        return 4;
    return 1;
}

// True when the package is known to the idtools.
static bool installed()
{
    return (package_installed & 1) != 0;
}

// Host path of an idtool.
static std::string idtool(const char *name)
{
    return host_path(std::string(IDTOOLS_DIR) + "/" + name);
}

// Runs an idtool with its output thrown away; returns its status.
static int run_idtool(const char *name, std::vector<std::string> args)
{
    CommandSpec spec;
    spec.argv.push_back(idtool(name));
    for (std::string &a : args)
        spec.argv.push_back(a);
    return run_command(spec);
}

// True when the host file can be opened for reading.
static bool can_open(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Appends formatted text at *length; false when it does not fit.
static bool append_text(char *buffer, int capacity, int *length, const char *format, ...)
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
        char lower = board_letters[board];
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
        return append_text(buffer, capacity, &length, "%s\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n", DRIVER_NAME) ? length : -1;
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
    return file_replace_data(host_path(node_description_path()), text, static_cast<size_t>(length));
}

// Writes the System description whole, with idresadd around it once installed.
int write_system_description()
{
    char text[DESCRIPTION_MAX];
    int length = format_system_description(text, sizeof text);
    bool resadd = installed() && can_open(idtool("idresadd"));
    if (resadd)
        run_idtool("idresadd", {"-d", DRIVER_NAME});
    int result = -1;
    if (length >= 0)
        result = file_replace_data(host_path(system_description_path()), text, static_cast<size_t>(length));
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
    for (int board = 0; board < MAX_BOARDS; board++) {
        char lower = board_letters[board];
        char upper = static_cast<char>(lower - 'a' + 'A');
        for (int p = 1; p <= PORTS_PER_BOARD; p++) {
            char name[16];
            snprintf(name, sizeof name, "tty%c1%d", lower, p);
            names.push_back(name);
            snprintf(name, sizeof name, "tty%c1%d", upper, p);
            names.push_back(name);
        }
    }
    for (const std::string &name : names) {
        std::string path = host_path("/dev/" + name);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(path.c_str());
    }
}

// Copies the administration utility from the parent of the current directory
// into the package directory, keeping its mode.  Failures are not reported.
static void copy_utility()
{
    static const char source[] = "../ruvaadm";
    int fd = open(source, O_RDONLY);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    std::vector<char> data(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != data.size())
        return;
    std::string target = host_path(std::string(PACKAGE_DIR) + "/ruvaadm");
    if (file_replace_data(target, data.data(), data.size()) == 0)
        chmod(target.c_str(), st.st_mode & 0777);
}

// Ends a registration or removal at a failed step: the reason, a key, the
// box closed.
static void abort_box(const char *reason)
{
    msgbox_add_line(reason);
    msgbox_add_line("Please press any key to continue.");
    get_key();
    msgbox_close();
}

// Ends a registration at a file that could not be written.
static void write_failed(const char *path)
{
    char line[128];
    snprintf(line, sizeof line, "File write error ! Cannot write %s", path);
    abort_box(line);
}

// Registers the driver after a configuration change.
void register_driver()
{
    msgbox_open(70, 10);
    if (installer_mode) {
        msgbox_add_line("Copying driver files and configuring system. Please wait ...");
    } else {
        msgbox_add_line("RUVA Velmora Family configuration is changed or set.");
        msgbox_add_line("Modifying the system file. Please wait ...");
    }
    if (write_node_description() < 0) {
        write_failed(node_description_path());
        return;
    }
    if (write_system_description() < 0) {
        write_failed(system_description_path());
        return;
    }
    if (write_master_description() < 0) {
        write_failed("Master");
        return;
    }
    if (!installed()) {
        CommandSpec spec;
        spec.argv = {idtool("idinstall"), "-a", "-k", DRIVER_NAME};
        spec.out = host_path(IDINSTALL_OUT);
        spec.err = host_path(IDINSTALL_ERR);
        if (run_command(spec) != 0) {
            abort_box("Idinstall error ! Abort install RUVA Velmora Family device driver.");
            return;
        }
        copy_utility();
    }
    if (write_driver_config() < 0) {
        write_failed(DRIVER_CONFIG_PATH);
        return;
    }
    remove_device_nodes();
    run_idtool("idmknod", {});
    write_login_entries();
    update_autopush_entry(AUTOPUSH_INSTALL);
    rebuild_needed = 1;
    msgbox_add_line("Press any key to continue !");
    get_key();
    msgbox_close();
}

// Gives the interrupt signal back to the program's handler.
static void restore_interrupt()
{
    if (program_interrupt_handler != nullptr)
        signal_catch(SIGNAL_INTERRUPT, program_interrupt_handler);
    else
        signal_default(SIGNAL_INTERRUPT);
}

// Removes the driver package and every entry made for it.
void remove_driver()
{
    signal_ignore(SIGNAL_INTERRUPT);
    msgbox_open(70, 10);
    msgbox_add_line("Remove RUVA Velmora Family and modify system file ...");
    update_autopush_entry(AUTOPUSH_REMOVE);
    if (installed() && run_idtool("idinstall", {"-d", DRIVER_NAME}) != 0) {
        // The package stays installed, so its autopush entry goes back.
        update_autopush_entry(AUTOPUSH_INSTALL);
        abort_box("Idinstall error ! Abort removal RUVA Velmora Family device driver.");
        restore_interrupt();
        return;
    }
    set_config_defaults();
    remove_device_nodes();
    write_login_entries();
    msgbox_add_line("RUVA Velmora Family device driver is removed.");
    msgbox_add_line("Please reinstall, if necessary.");
    rebuild_needed = 1;
    msgbox_add_line("Removal RUVA Velmora Family completed. Press any key to continue !");
    get_key();
    msgbox_close();
    restore_interrupt();
}
