// idrebuild: tells whether the next boot runs a kernel of the present
// configuration.
#include "host/idrebuild.h"

#include <cstdio>

#include "host/build_state.h"
#include "host/confine.h"
#include "host/descriptions.h"
#include "host/hostfs.h"
#include "host/tool_output.h"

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
