// Driver configuration of an installed host, as the administration utility's
// registration does it, for tests and benchmarks.
#include "tests/support/host_configure.h"

#include <cstdio>

#include "host/idtools/idbuild.h"
#include "host/idtools/idmknod.h"
#include "host/idtools/idresadd.h"
#include "host/tree/confine.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host/tree/paths.h"

// Configures the driver on an installed host and builds the kernel.  It writes
// the descriptions itself: the stand-in must not trust the program's writer.
int host_configure(const std::string &dir, const Tunables &t, std::string &err)
{
    enter_tree(dir);
    std::string system, node = "q7a8\tq7a8\tc\t255\n";
    char buf[128];
    for (int b = 0; b < 4; b++) {
        if (t.boardType[b] == 0)
            continue;
        int itype = board_type_is_pci(t.boardType[b]) || t.boardType[b] >= 13 ? 4 : 1;
        snprintf(buf, sizeof buf, "q7a8\tY\t255\t7\t%d\t%d\t0\t0\t0\t0\t-1\n", itype, t.irq[b] == 2 ? 9 : t.irq[b]);
        system += buf;
        for (int p = 1; p <= board_port_count(t.boardType[b]); p++) {
            int minor = b * 8 + p - 1;
            snprintf(buf, sizeof buf, "q7a8\ttty%c1%d\tc\t%d\nq7a8\ttty%c1%d\tc\t%d\n", 'e' + b, p, minor, 'E' + b, p,
                     minor + 128);
            node += buf;
        }
    }
    if (system.empty())
        system = "q7a8\tY\t255\t7\t1\t0\t0\t0\t0\t0\t-1\n";
    if (write_file(path_join(dir, "etc/conf/sdevice.d/q7a8"), system) != 0 ||
        write_file(path_join(dir, "etc/conf/node.d/q7a8"), node) != 0 ||
        write_file(path_join(dir, "etc/conf/pack.d/q7a8/space.c"), space_c_text(t)) != 0) {
        err = "cannot write the driver configuration";
        return -1;
    }
    if (idresadd(dir, {"q7a8"}) != 0 || idmknod(dir, {}) != 0) {
        err = "idresadd or idmknod failed";
        return -1;
    }
    if (idbuild(dir, {}, true) != 0) {
        read_file(path_join(dir, "etc/conf/cf.d/build.log"), err);
        err = "the kernel build failed: " + err;
        return -1;
    }
    return 0;
}
