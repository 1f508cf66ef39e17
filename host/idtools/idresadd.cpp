// idresadd: records and forgets the resources (device and interrupt vectors)
// of a System description in cf.d/resource.
#include "host/idtools/idresadd.h"

#include <cstdio>

#include "host/idtools/tool_output.h"
#include "host/tree/build_state.h"
#include "host/tree/confine.h"
#include "host/tree/descriptions.h"

// idresadd [-d] NAME.
int idresadd(const std::string &root, const std::vector<std::string> &args)
{
    enter_tree(root);
    bool del = false;
    std::string name;
    for (const std::string &a : args) {
        // Option and name may come in either order; a second name, an empty argument or another
        // option ends in the usage message.
        if (a == "-d")
            del = true;
        else if (!a.empty() && a[0] != '-' && name.empty())
            name = a;
        else {
            fprintf(stderr, "Usage: idresadd [-d] dev_name\n");
            return 1;
        }
    }
    if (!valid_module_name(name)) {
        fprintf(stderr, "Usage: idresadd [-d] dev_name\n");
        return 1;
    }
    std::string db = conf_path(root, "cf.d/resource");
    std::vector<std::vector<std::string>> kept, system;
    // The result is not checked, so failing to read the resource file does not end the run.
    read_description(db, kept);
    std::vector<std::vector<std::string>> out;
    // Dropping the old rows of this name is all that -d needs, and it keeps a repeated add from
    // recording them twice.
    for (const std::vector<std::string> &f : kept)
        if (f[0] != name)
            out.push_back(f);
    if (!del) {
        std::string err;
        if (read_description(conf_path(root, "sdevice.d/" + name), system) != 0) {
            tool_error("idresadd", "Cannot read the System description of " + name + ".");
            return 1;
        }
        // The check must precede the loop, which indexes fields up to f[5].
        if (!check_system(system, name, err)) {
            tool_error("idresadd", err + ".");
            return 1;
        }
        // Only lines with Y in the second field are recorded, with the later fields reversed: "foo
        // Y 1 2 3 4" becomes "foo 4 3 2".
        for (const std::vector<std::string> &f : system)
            if (f[1] == "Y")
                out.push_back({name, f[5], f[4], f[3]});
    }
    // The file is rewritten whole, and only here, so the errors above leave it untouched.
    if (write_description(db, out) != 0) {
        tool_error("idresadd", "Cannot write the resource file.");
        return 1;
    }
    mark_rebuild(root);
    return 0;
}
