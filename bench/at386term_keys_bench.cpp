// Key latency through the console adapter: a Down (then an Up) key in the
// administration utility's main menu, from the key's write to the user's
// terminal showing the highlight on the next item, through this build's
// at386term and, as the reference in the same run, through another
// at386term (one built from an earlier commit in its own tree).  Each runs
// ruvaadm on its own fresh host in an 80 by 25 pseudo-terminal; what the
// adapter sends is read back through libvterm, as a modern terminal shows
// it.  The keys alternate between the two, which goes first changing each
// time; each round prints both medians and their ratio new/reference, and
// the end the median of the rounds' ratios.
//
//   bench_at386term_keys REFERENCE_AT386TERM [ROUNDS [KEYS]]   (default 7 rounds of 100 keys)
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Rows of the main menu's six items, and the column of the highlight bar.
constexpr int FIRST_ITEM_ROW = 12;
constexpr int BAR_COL = 28;

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One adapter under measure: its host, its session and the terminal model
// its output is fed to as it comes.
struct Side {
    const char *name;
    std::string at386term;
    E2eHost host;
    Session s;
    VTerm *vt;
    size_t fed;  // bytes of s.output fed to vt
    std::vector<double> times;
};

// Feeds what came since the last call to the side's terminal model.
void feed(Side &side)
{
    if (side.fed < side.s.output.size()) {
        vterm_input_write(side.vt, side.s.output.data() + side.fed, side.s.output.size() - side.fed);
        side.fed = side.s.output.size();
    }
}

// Index of the one highlighted (reverse) item of the main menu; -1 for none
// or more than one.
int highlighted(Side &side)
{
    feed(side);
    VTermScreen *screen = vterm_obtain_screen(side.vt);
    int found = -1;
    for (int i = 0; i < 6; i++) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{FIRST_ITEM_ROW + i, BAR_COL}, &cell);
        if (cell.attrs.reverse) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

// Starts the side's adapter with ruvaadm on a fresh host and waits for the
// main menu; false (with the reason printed) when it does not come.
bool start(Side &side)
{
    if (!host_create(side.host, true)) {
        std::fprintf(stderr, "%s: ruvahost create failed: %s\n", side.name, side.host.log.c_str());
        return false;
    }
    SessionOptions o;
    o.program = "/usr/bin/env";
    o.args = {"-u", "LANG", "-u", "LC_CTYPE", "LC_ALL=C.UTF-8", side.at386term, "--", ruvaadm_path()};
    o.term = "xterm-256color";
    std::string error;
    if (!session_start(side.s, &side.host, o, &error)) {
        std::fprintf(stderr, "%s: %s\n", side.name, error.c_str());
        return false;
    }
    side.vt = vterm_new(CONSOLE_ROWS, CONSOLE_COLS);
    vterm_set_utf8(side.vt, 1);
    vterm_screen_reset(vterm_obtain_screen(side.vt), 1);
    side.fed = 0;
    if (!wait_for(
            side.s, [&](const Console &) { return highlighted(side) == 0; }, 20) ||
        !wait_quiet(side.s, 200)) {
        std::fprintf(stderr, "%s: no main menu\n%s\n", side.name, session_report(side.s).c_str());
        return false;
    }
    return true;
}

// Types key and returns the seconds until item is highlighted (-1 when it
// is not within 5 s); then lets the screen settle.
double measure(Side &side, std::string_view key, int item)
{
    double start = now_s();
    if (write(side.s.master, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        return -1;
    bool seen = wait_for(
        side.s, [&](const Console &) { return highlighted(side) == item; }, 5);
    double took = now_s() - start;
    wait_quiet(side.s, 30);
    feed(side);
    return seen ? took : -1;
}

// Returns the median of v.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// Measures both adapters round by round and prints the ratios.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_at386term_keys REFERENCE_AT386TERM [ROUNDS [KEYS]]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 7;
    int keys = argc > 3 ? std::max(std::atoi(argv[3]), 2) : 100;
    std::string reference = std::filesystem::absolute(argv[1]).string();
    Side sides[2] = {{"reference", reference, {}, {}, nullptr, 0, {}},
                     {"new", at386term_path(), {}, {}, nullptr, 0, {}}};
    bool ok = true;
    for (Side &side : sides)
        ok = ok && start(side);
    std::vector<double> ratios;
    for (int round = 0; ok && round < rounds; round++) {
        for (Side &side : sides)
            side.times.clear();
        for (int k = 0; ok && k < keys; k++) {
            std::string_view key = k % 2 == 0 ? keys::down : keys::up;
            int item = k % 2 == 0 ? 1 : 0;
            for (int i = 0; i < 2; i++) {
                Side &side = sides[(i + k + round) % 2];
                double t = measure(side, key, item);
                if (t < 0) {
                    std::fprintf(stderr, "%s: the highlight did not move\n", side.name);
                    ok = false;
                    break;
                }
                side.times.push_back(t);
            }
        }
        if (!ok)
            break;
        double ref = median(sides[0].times), now = median(sides[1].times);
        ratios.push_back(now / ref);
        std::printf("round %d: reference %.3f ms, new %.3f ms, new/reference %.3f\n", round + 1, ref * 1e3, now * 1e3,
                    now / ref);
        std::fflush(stdout);
    }
    for (Side &side : sides) {
        type_key(side.s, keys::esc);
        wait_exit(side.s, 5);
        session_stop(side.s);
        host_destroy(side.host);
        if (side.vt)
            vterm_free(side.vt);
    }
    reap_adopted();
    if (!ok)
        return 1;
    std::printf("key latency new/reference: %.3f (median of %d rounds of %d keys)\n", median(ratios), rounds, keys);
    return 0;
}
