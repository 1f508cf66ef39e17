// Tree confinement: the simulated host tree the stand-in works on, and its
// paths opened and looked up inside it.
//
// Every path the stand-in uses is a path of this machine (the tree's
// directory joined with a host path).  The stand-in never touches anything
// outside the tree it works on: once a tree is entered (enter_tree), every
// path lying in it is resolved inside it as the programs resolve theirs
// inside RUVA_ROOT (platform/host.h), so a symbolic link in the tree
// (absolute, or with "..") leads to a file of the tree, never out of it.
// Other paths (the stand-in's own programs) are used as they are.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Makes dir the tree whose paths are resolved inside it from now on.
void enter_tree(const std::string &dir);

// True with *rel set to the host path inside the tree when path lies in the
// entered tree (the tree's directory itself is "/").
bool in_tree(const std::string &path, std::string *rel);

// Opens a path with open(2) flags (close-on-exec added), inside the tree
// when it lies in it.  Returns the descriptor or -1.
int tree_open(const std::string &path, int flags, mode_t mode = 0);

// Opens the directory holding the last component of a path, for the *at
// calls, and sets *name to that component.  Returns the descriptor or -1.
int tree_open_parent(const std::string &path, std::string *name);

// lstat(2) of a path, its last component looked up inside the tree when it
// lies in it.  Returns 0 or -1.
int tree_lstat(const std::string &path, struct stat *st);

// stat(2) of a path, followed inside the tree when it lies in it.  Returns 0
// or -1.
int tree_stat(const std::string &path, struct stat *st);

// Closes a descriptor keeping errno.
void close_keep(int fd);
