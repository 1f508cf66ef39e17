// ruvaconf: the configuration of a host's boards as a document, a thin
// front end of the fleet/ engine.
//
//   ruvaconf show [--json]
//   ruvaconf check FILE
//   ruvaconf diff FILE [--json]
//   ruvaconf apply FILE [--rebuild] [--wait] [--json]
//
// FILE "-" is standard input.  The exit statuses: show 0, 2 when it cannot
// run; check 0 valid, 1 invalid, 2 usage or could not run; diff 0 nothing
// would change, 1 something would, 2 usage, an invalid document or could
// not run; apply 0 applied (or nothing to change), 1 invalid document
// (nothing written), 2 usage or could not run (nothing written), 3 the
// driver's files are in use by another program (nothing written), 4 it
// failed part-way (told what was and was not done).
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/apply.h"
#include "fleet/apply_lock.h"
#include "fleet/config_diff.h"
#include "fleet/document_check.h"
#include "fleet/document_show.h"
#include "fleet/host_config.h"
#include "fleet/json_reader.h"
#include "platform/read_whole.h"
#include "platform/signals.h"
#include "platform/user.h"
#include "system/flags.h"
#include "system/workbuf.h"

using nlohmann::ordered_json;

namespace {

enum ExitStatus {
    EXIT_OK = 0,
    EXIT_INVALID = 1,  // check: invalid; diff: something would change
    EXIT_USAGE = 2,
    EXIT_BUSY = 3,
    EXIT_PART_WAY = 4,
};

const char USAGE[] =
    "Usage: ruvaconf show [--json]\n"
    "       ruvaconf check FILE\n"
    "       ruvaconf diff FILE [--json]\n"
    "       ruvaconf apply FILE [--rebuild] [--wait] [--json]\n"
    "The configuration of the RUVA Velmora Family boards of this host as one\n"
    "JSON document: show it, check a document, show what applying it would\n"
    "change, apply it (FILE - is standard input).  See ruvaconf(8).\n";

// The options of a command line.
struct Options {
    const char *command = nullptr;
    const char *file = nullptr;
    bool json = false;
    bool rebuild = false;
    bool wait = false;
};

// Set by a hang-up, interrupt, quit or terminate signal during an apply.
volatile sig_atomic_t stop_signal = 0;

// Notes the signal and stays in place for the next one.
void note_signal(int sig)
{
    stop_signal = sig;
    signal_catch(sig, note_signal);
}

// Prints "ruvaconf: TEXT" on standard error.
void say(const std::string &text)
{
    fprintf(stderr, "ruvaconf: %s\n", text.c_str());
}

// The work buffer's failure: told, then the run ends.
int work_failure(const char *text)
{
    say(text);
    return 0;
}

[[noreturn]] void work_end()
{
    exit(EXIT_USAGE);
}

// Reads the options; false (told) on a usage error.
bool read_options(int argc, char **argv, Options *o)
{
    if (argc < 2) {
        fputs(USAGE, stderr);
        return false;
    }
    o->command = argv[1];
    if (strcmp(o->command, "--help") == 0 || strcmp(o->command, "-h") == 0)
        return true;
    bool show = strcmp(o->command, "show") == 0, check = strcmp(o->command, "check") == 0,
         diff = strcmp(o->command, "diff") == 0, apply = strcmp(o->command, "apply") == 0;
    if (!show && !check && !diff && !apply) {
        say(std::string("unknown command '") + o->command + "' (try 'ruvaconf --help')");
        return false;
    }
    for (int i = 2; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--json") == 0 && (show || diff || apply)) {
            o->json = true;
        } else if (strcmp(a, "--rebuild") == 0 && apply) {
            o->rebuild = true;
        } else if (strcmp(a, "--wait") == 0 && apply) {
            o->wait = true;
        } else if (a[0] == '-' && a[1] != '\0') {
            say(std::string(o->command) + ": unknown option '" + a + "' (try 'ruvaconf --help')");
            return false;
        } else if (o->file == nullptr && !show) {
            o->file = a;
        } else {
            say(std::string(o->command) + ": one document at a time (try 'ruvaconf --help')");
            return false;
        }
    }
    if (!show && o->file == nullptr) {
        say(std::string(o->command) + ": which document? (try 'ruvaconf --help')");
        return false;
    }
    return true;
}

// Reads the document's text from the file ("-": standard input); false
// (told) when it cannot.
bool read_text(const char *file, std::string *text)
{
    bool standard_input = strcmp(file, "-") == 0;
    int fd = standard_input ? 0 : open(file, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        say(std::string("cannot open ") + file + ": " + strerror(errno));
        return false;
    }
    if (!standard_input)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte past the reader's bound, so that a document too long is told
    // as such by the reader.
    text->resize(JSON_READ_MAX_BYTES + 1);
    long n = read_up_to(fd, text->data(), text->size());
    int error = errno;
    if (!standard_input)
        close(fd);
    if (n < 0) {
        text->clear();
        say(std::string("cannot read ") + file + ": " + strerror(error));
        return false;
    }
    text->resize(static_cast<size_t>(n));
    return true;
}

// The host as it stands.
struct Host {
    FleetConfig config;
    bool driver_found = false;
    int32_t found[MAX_BOARDS];
};

// Reads the host, its PCI boards matched.
void load_host(Host *h)
{
    fleet_load_host(&h->config, &h->driver_found);
    FleetConfig shown = h->config;
    fleet_match_pci(&shown, h->found);
}

// Reads and checks the document against the host; false (its faults told,
// one a line, on standard error) when it is not valid.
bool checked_document(const char *file, const Host &h, FleetConfig *target, std::vector<std::string> *faults)
{
    std::string text, why;
    ordered_json document;
    faults->clear();
    if (!read_text(file, &text))
        return false;
    std::string name = strcmp(file, "-") == 0 ? "standard input" : file;
    if (!json_read(text, &document, &why)) {
        faults->push_back(why);
    } else if (fleet_check_document(document, h.config, h.driver_found, target, faults)) {
        return true;
    }
    for (const std::string &f : *faults)
        fprintf(stderr, "%s: %s\n", name.c_str(), f.c_str());
    return false;
}

// Prints a JSON object on standard output.
void print_json(const ordered_json &document)
{
    fputs(fleet_document_text(document).c_str(), stdout);
}

// ruvaconf show.
int run_show(const Options &o)
{
    Host h;
    load_host(&h);
    FleetConfig shown = h.config;
    int32_t found[MAX_BOARDS];
    fleet_match_pci(&shown, found);
    if (o.json)
        print_json(fleet_document(shown));
    else
        fputs(fleet_config_text(shown, found).c_str(), stdout);
    return EXIT_OK;
}

// ruvaconf check.
int run_check(const Options &o)
{
    Host h;
    load_host(&h);
    FleetConfig target;
    std::vector<std::string> faults;
    if (!checked_document(o.file, h, &target, &faults))
        return faults.empty() ? EXIT_USAGE : EXIT_INVALID;
    printf("%s: valid\n", strcmp(o.file, "-") == 0 ? "standard input" : o.file);
    return EXIT_OK;
}

// The changes as JSON, with what else is to be said.
ordered_json changes_json(const FleetChanges &changes)
{
    ordered_json d = ordered_json::object();
    d["changed"] = !changes.lines.empty();
    d["changes"] = changes.lines;
    return d;
}

// ruvaconf diff.
int run_diff(const Options &o)
{
    Host h;
    load_host(&h);
    FleetConfig target;
    std::vector<std::string> faults;
    if (!checked_document(o.file, h, &target, &faults)) {
        if (o.json) {
            ordered_json d = changes_json(FleetChanges{});
            d["faults"] = faults;
            print_json(d);
        }
        return EXIT_USAGE;
    }
    FleetChanges changes = fleet_diff(h.config, target);
    if (o.json) {
        print_json(changes_json(changes));
    } else {
        for (const std::string &line : changes.lines)
            printf("%s\n", line.c_str());
    }
    return changes.lines.empty() ? EXIT_OK : EXIT_INVALID;
}

// Ends an apply that wrote nothing: the reason on standard error and, for
// --json, in the document.
int apply_refused(const Options &o, int status, const std::string &why, const std::vector<std::string> &faults = {})
{
    if (!why.empty())
        say(why);
    if (o.json) {
        ordered_json d = changes_json(FleetChanges{});
        if (!faults.empty())
            d["faults"] = faults;
        if (!why.empty())
            d["error"] = why;
        print_json(d);
    }
    return status;
}

// Catches the signals that would end an apply, so that it ends in order.
void catch_stop_signals()
{
    for (int sig : {SIGNAL_HANGUP, SIGNAL_INTERRUPT, SIGNAL_QUIT, static_cast<int>(SIGTERM)})
        signal_catch(sig, note_signal);
}

// ruvaconf apply.
int run_apply(const Options &o)
{
    if (effective_uid() != 0)
        return apply_refused(o, EXIT_USAGE, "apply needs the super-user (show, check and diff do not)");
    Host h;
    load_host(&h);
    FleetConfig target;
    std::vector<std::string> faults;
    if (!checked_document(o.file, h, &target, &faults))
        return apply_refused(o, faults.empty() ? EXIT_USAGE : EXIT_INVALID, "", faults);
    FleetChanges changes = fleet_diff(h.config, target);
    if (changes.lines.empty()) {
        // Nothing to write: no lock taken, no file touched.
        if (o.json)
            print_json(changes_json(changes));
        else
            printf("no change\n");
        return EXIT_OK;
    }
    catch_stop_signals();
    std::string holder;
    FileLockResult lock = fleet_lock_try(&holder);
    if (lock == FILE_LOCK_BUSY && o.wait) {
        say("the driver's files are in use by " + holder + "; waiting until it ends ...");
        lock = fleet_lock_wait(&stop_signal, &holder);
        if (lock == FILE_LOCK_BUSY)
            return apply_refused(o, EXIT_USAGE, "stopped while waiting for " + holder + "; nothing written");
    }
    if (lock == FILE_LOCK_BUSY)
        return apply_refused(o, EXIT_BUSY,
                             "the driver's files are in use by " + holder +
                                 "; one program at a time may change them.  Nothing written (--wait waits).");
    if (lock == FILE_LOCK_REFUSED)
        return apply_refused(o, EXIT_USAGE, holder + "; nothing written");
    // Under the lock the host is read again: whoever held it may have
    // changed it meanwhile.
    load_host(&h);
    if (!checked_document(o.file, h, &target, &faults))
        return apply_refused(o, faults.empty() ? EXIT_USAGE : EXIT_INVALID, "", faults);
    changes = fleet_diff(h.config, target);
    FleetApplyReport report;
    int result = changes.lines.empty() ? 0 : fleet_write(target, changes, o.rebuild, &stop_signal, &report);
    if (o.json) {
        ordered_json d = changes_json(changes);
        d["rebuilt"] = report.rebuilt;
        d["rebuild_needed"] = report.rebuild_needed && !report.rebuilt;
        d["done"] = report.done;
        d["not_done"] = report.not_done;
        d["error"] = report.failure.empty() ? ordered_json(nullptr) : ordered_json(report.failure);
        print_json(d);
    } else {
        for (const std::string &line : changes.lines)
            printf("%s\n", line.c_str());
        if (changes.lines.empty())
            printf("no change\n");
        else if (result == 0 && report.rebuilt)
            printf("applied; the kernel is rebuilt: reboot to use it\n");
        else if (result == 0 && report.rebuild_needed)
            printf("applied; the kernel is rebuilt at the next boot (or now by ruvaconf apply --rebuild)\n");
        else if (result == 0)
            printf("applied\n");
    }
    if (result == 0)
        return EXIT_OK;
    say("apply failed: " + report.failure);
    std::string done, not_done;
    for (const std::string &s : report.done) {
        done += done.empty() ? "" : "; ";
        done += s;
    }
    for (const std::string &s : report.not_done) {
        not_done += not_done.empty() ? "" : "; ";
        not_done += s;
    }
    say("done: " + (done.empty() ? std::string("nothing") : done));
    say("not done: " + (not_done.empty() ? std::string("nothing") : not_done));
    return EXIT_PART_WAY;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!read_options(argc, argv, &o))
        return EXIT_USAGE;
    if (strcmp(o.command, "--help") == 0 || strcmp(o.command, "-h") == 0) {
        fputs(USAGE, stdout);
        return EXIT_OK;
    }
    os_variant = 2;
    check_driver_package();
    if (!(package_installed & 1)) {
        say("the RUVA Velmora Family device driver cannot be found on this host (no "
            "/etc/conf/pack.d/q7a8/Driver.o); please install it with ruvainst");
        return EXIT_USAGE;
    }
    work_notice = work_failure;
    work_exit = work_end;
    work_buffer_init();
    int status = EXIT_USAGE;
    if (strcmp(o.command, "show") == 0)
        status = run_show(o);
    else if (strcmp(o.command, "check") == 0)
        status = run_check(o);
    else if (strcmp(o.command, "diff") == 0)
        status = run_diff(o);
    else
        status = run_apply(o);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        say("cannot write the output");
        status = EXIT_USAGE;
    }
    work_buffer_free();
    return status;
}
