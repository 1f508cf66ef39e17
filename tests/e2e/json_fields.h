// The ports of a JSON document of ruvadiag (its "ports" array), flattened
// by python3's own JSON reader, which also shows that the document is JSON:
// device -> "key" or "group.key" -> the value as JSON writes it.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/packaging/run_tools.h"

using JsonPortFields = std::map<std::string, std::map<std::string, std::string>>;

// The ports of document, written to a file in dir; empty when the document
// does not parse.
inline JsonPortFields json_port_fields(const std::string &dir, const std::string &document)
{
    std::string path = dir + "/ports.json";
    std::ofstream(path, std::ios::trunc) << document;
    RunResult r = run({"python3", "-c",
                       "import json, sys\n"
                       "for p in json.load(open(sys.argv[1]))['ports']:\n"
                       "    for k, v in p.items():\n"
                       "        for kk, vv in (v.items() if isinstance(v, dict) else [(None, v)]):\n"
                       "            print(p['device'], k + ('.' + kk if kk else ''), json.dumps(vv))\n",
                       path});
    JsonPortFields fields;
    if (r.status != 0)
        return fields;
    std::istringstream lines(r.out);
    std::string device, key, value;
    while (lines >> device >> key && std::getline(lines, value))
        fields[device][key] = value.substr(1);
    return fields;
}
