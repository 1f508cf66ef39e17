// The port test's report file: the header of a run's report, and the
// report written under a name of its own, created new.
#include "porttest/porttest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/command.h"
#include "platform/host.h"
#include "platform/write_all.h"
#include "system/report_dir.h"

const char PORTTEST_REPORT_PREFIX[] = "porttest-";

namespace {

// Why the last report could not be written.
char report_reason[128];

// Sets the reason of a refusal and errno; returns -1.
int refuse(int error, const char *format, const char *what)
{
    snprintf(report_reason, sizeof report_reason, format, what);
    errno = error;
    return -1;
}

}  // namespace

// Why the last report was not written.
const char *porttest_report_reason()
{
    return report_reason;
}

// The header of a report of board (or every board) started at started.
ReportHeader porttest_boards_header(int board, int64_t started)
{
    time_t t = static_cast<time_t>(started);
    struct tm tmv;
    char date[64];
    gmtime_r(&t, &tmv);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &tmv);
    ReportHeader h;
    h.date = date;
    h.board = board == PORTTEST_ALL_BOARDS ? 0 : board + 1;
    for (int b = 0; b < MAX_BOARDS; b++) {
        int type = BoardConfig.boardType[b];
        bool chosen = board == PORTTEST_ALL_BOARDS ? type != 0 : b == board;
        if (!chosen)
            continue;
        const char *name = type >= 0 && type <= BOARD_TYPE_MAX ? board_type_names[type] : "NONE";
        if (board != PORTTEST_ALL_BOARDS) {
            h.type = name;
            break;
        }
        char one[64];
        snprintf(one, sizeof one, "%s#%d %s", h.type.empty() ? "" : ", ", b + 1, name);
        h.type += one;
    }
    if (h.type.empty())
        h.type = "NONE";
    return h;
}

// The report's header of a run.
ReportHeader porttest_header(const PortTestRun &run)
{
    ReportHeader h = porttest_boards_header(run.options.board, run.started);
    h.settings = porttest_settings_text(run.options.speed, run.options.frame, run.options.load);
    h.seconds = run.seconds;
    h.held = static_cast<int>(run.held_ms / 1000);
    h.stopped = run.stopped;
    if (run.ended != nullptr)
        h.ended = run.ended;
    return h;
}

namespace {

// Creates a report file of board (0 to 3, or PORTTEST_ALL_BOARDS) for a run
// started at started under the first name not taken, kept in path; the
// descriptor, or -1 with errno set.
int create_report(int board, int64_t started, char *path, int capacity)
{
    time_t t = static_cast<time_t>(started);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
    char tag[16];
    if (board == PORTTEST_ALL_BOARDS)
        snprintf(tag, sizeof tag, "all");
    else
        snprintf(tag, sizeof tag, "%d", board + 1);
    snprintf(path, static_cast<size_t>(capacity), "%s/%s%s-%s.ruva", REPORT_DIR, PORTTEST_REPORT_PREFIX, tag, stamp);
    if (check_report_dir(report_reason, sizeof report_reason) != 0)
        return -1;
    for (int n = 1; n < 100; n++) {
        char suffix[8] = "";
        if (n > 1)
            snprintf(suffix, sizeof suffix, "-%d", n);
        snprintf(path, static_cast<size_t>(capacity), "%s/%s%s-%s%s.ruva", REPORT_DIR, PORTTEST_REPORT_PREFIX, tag,
                 stamp, suffix);
        struct stat st;
        if (host_lstat(path, &st) == 0)
            continue;
        if (errno != ENOENT)
            return refuse(errno, "%s", strerror(errno));
        int fd = create_output_file(path);
        if (fd < 0)
            return refuse(errno, "%s", strerror(errno));
        return fd;
    }
    return refuse(EEXIST, "%s", "every name of the second is taken");
}

}  // namespace

// Writes a report's text under a new name.
int porttest_write_text(const std::string &text, int board, int64_t started, char *path, int capacity)
{
    int fd = create_report(board, started, path, capacity);
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, text.data(), text.size()) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        refuse(error, "%s", strerror(error));
        return -2;
    }
    report_reason[0] = '\0';
    return 0;
}

// The report's text of a run.
std::string porttest_run_report(const PortTestRun &run)
{
    const char *names[MAX_PORTS];
    PortFigures figs[MAX_PORTS];
    for (int p = 0; p < run.ports; p++) {
        names[p] = run.port[p].name;
        figs[p] = run.port[p].fig;
    }
    return porttest_report(porttest_header(run), names, figs, run.ports);
}

// Writes the report of a run.
int porttest_write_report(PortTestRun &run)
{
    std::string text = porttest_run_report(run);
    int board = run.options.board == PORTTEST_ALL_BOARDS ? PORTTEST_ALL_BOARDS : run.board;
    return porttest_write_text(text, board, run.started, run.report, sizeof run.report);
}
