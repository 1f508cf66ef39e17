// idtools: the tool of the family run by its name.
#include "host/idtools/idtools.h"

#include <cstdio>

#include "host/idtools/idbuild.h"
#include "host/idtools/idinstall.h"
#include "host/idtools/idmknod.h"
#include "host/idtools/idrebuild.h"
#include "host/idtools/idresadd.h"

// Runs the tool called name.
int run_idtool(const std::string &name, const std::string &root, const std::vector<std::string> &args,
               const std::string &cwd)
{
    // Names are compared whole, so one with a directory in front, such as "bin/idinstall", matches
    // nothing and is refused below. Only idinstall is given cwd; the other tools work from root
    // and their arguments alone.
    if (name == "idinstall")
        return idinstall(root, args, cwd);
    if (name == "idmknod")
        return idmknod(root, args);
    if (name == "idresadd")
        return idresadd(root, args);
    if (name == "idbuild")
        return idbuild(root, args);
    if (name == "idrebuild")
        return idrebuild(root, args);
    // An unknown name runs no tool, so the tree stays unchanged.
    fprintf(stderr, "%s: not an idtool\n", name.c_str());
    return 1;
}
