// The kernel build's state in a host tree: the rebuild flag and the result
// of the last build.
#include "host/tree/build_state.h"

#include "host/tree/descriptions.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"

// True while a configuration change waits for a kernel build.
bool rebuild_flag_set(const std::string &root)
{
    return path_exists(conf_path(root, ".rebuild"));
}

// Sets the rebuild flag and forgets the result of the last build.
void mark_rebuild(const std::string &root)
{
    write_file(conf_path(root, ".rebuild"), "", 0644);
    remove_path(conf_path(root, "cf.d/build.status"));
}
