// The idtools a root run may start, and the lines that tell a refusal.
#include "system/idtool_trust.h"

#include <cstdio>
#include <string>

#include "platform/host.h"
#include "platform/trusted_path.h"

namespace {

const char IDTOOLS_DIR[] = "/etc/conf/bin";

// The path to show for a path of this machine: its host path when it lies
// strictly inside the host, itself otherwise (the host's root or a directory
// above it).
std::string shown_path(const std::string &machine)
{
    std::string host;
    if (!host_root().empty() && host_path_of(machine, &host) && host != "/")
        return host;
    return machine;
}

// Fills the refusal of the program (a path of this machine) from failure.
void fill_refusal(const std::string &program, const TrustFailure &failure, IdtoolRefusal *refusal)
{
    snprintf(refusal->program, sizeof refusal->program, "Not run: %s is not root's alone !",
             shown_path(program).c_str());
    snprintf(refusal->cause, sizeof refusal->cause, "%s: %s", shown_path(failure.path).c_str(), failure.reason.c_str());
}

}  // namespace

// Checks each named idtool in turn.
int check_idtools(const char *const *names, IdtoolRefusal *refusal)
{
    for (; *names != nullptr; names++) {
        std::string program = host_path(std::string(IDTOOLS_DIR) + "/" + *names);
        TrustFailure failure;
        if (check_trusted_program(program, &failure) != 0) {
            fill_refusal(program, failure, refusal);
            return -1;
        }
    }
    return 0;
}

// The refusal of the command refused last.
void untrusted_command_refusal(const char *program, IdtoolRefusal *refusal)
{
    fill_refusal(program, last_untrusted_program, refusal);
}
