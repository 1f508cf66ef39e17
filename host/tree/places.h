// Program places: where the host stand-in's own programs are, installed or
// in a build tree.
#pragma once

#include <string>

// The directory of the running program's executable ("" when unknown).
std::string program_dir();

// Where the stand-in's programs are.  Installed, PREFIX/bin/ruvahost finds
// its helpers (idtool, q7a8d, Driver.o) in PREFIX/lib/ruva, ruvaadm and
// ruvainst in PREFIX/sbin and at386term beside itself; in the build tree
// the helpers are beside it (BUILD/host), the programs in BUILD/app and
// at386term in BUILD/tools.
struct ProgramPlaces {
    std::string helpers;  // idtool, q7a8d, Driver.o
    std::string apps;     // ruvaadm, ruvainst
    std::string tools;    // at386term
};

// The places, found from the running program's own directory, or from
// helpers (a build tree's host directory) when it is not empty.
ProgramPlaces program_places(const std::string &helpers = "");
