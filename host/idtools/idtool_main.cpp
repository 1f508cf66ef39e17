// The idtools program: installed as idinstall, idmknod, idresadd, idbuild and
// idrebuild in DIR/etc/conf/bin; the name it is run under picks the tool.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/idtools/idtools.h"
#include "host/tree/entries.h"
#include "host/tree/paths.h"
#include "host/tree/places.h"

namespace {

// Finds the host tree: RUVA_ROOT, or the tree the program is installed in.
std::string find_root()
{
    const char *env = getenv("RUVA_ROOT");
    if (env && *env)
        return absolute_path(env);
    std::string bin = program_dir();  // DIR/etc/conf/bin
    if (bin.size() > 13 && bin.compare(bin.size() - 13, 13, "/etc/conf/bin") == 0)
        return bin.substr(0, bin.size() - 13);
    return "";
}

}  // namespace

// Runs the tool named by argv[0] on the host tree.
int main(int argc, char **argv)
{
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    std::string root = find_root();
    if (root.empty() || !is_dir(path_join(root, "etc/conf"))) {
        fprintf(stderr, "UX:%s: ERROR: cannot find the host tree (set RUVA_ROOT)\n", name.c_str());
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string cwd = absolute_path(".");
    int rc = run_idtool(name, root, args, cwd);
    fflush(stdout);
    return rc;
}
