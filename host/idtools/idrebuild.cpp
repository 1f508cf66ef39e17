// idrebuild: tells whether the next boot runs a kernel of the present
// configuration.
#include "host/idtools/idrebuild.h"

#include <cstdio>

#include "host/idtools/tool_output.h"
#include "host/tree/build_state.h"
#include "host/tree/confine.h"
#include "host/tree/descriptions.h"
#include "host/tree/hostfs.h"

// idrebuild: reports whether the next boot runs a kernel of this configuration.
int idrebuild(const std::string &root, const std::vector<std::string> &)
{
    enter_tree(root);
    std::string status;
    read_file(conf_path(root, "cf.d/build.status"), status);
    if (status == "failed\n") {
        tool_error("idrebuild", "The last kernel build failed:");
        print_file(conf_path(root, "cf.d/build.log"), stderr);
        return 1;
    }
    if (rebuild_flag_set(root))
        printf("The kernel will be rebuilt during the next system reboot.\n");
    else
        printf("The new kernel will be used from the next system reboot.\n");
    return 0;
}
