// Host paths: the one place where a path of the target host becomes a path of
// this machine, and where the programs open, create, remove and look at the
// files of the host.
//
// The setting RUVA_ROOT names the directory that stands for "/" of the host.
// Unset or empty means "/": on a real host the programs touch exactly the paths
// they name.  The texts shown to the user keep the host's own path.
//
// The root is a real boundary.  Every host_* operation below resolves its
// path inside the root as a chroot at the root would: an absolute path starts
// at the root, ".." at the root stays there, and a symbolic link met on the
// way (an absolute target meaning the root, a relative one the directory of
// the link) never leads out of the root.  On Linux this is openat2() with
// RESOLVE_IN_ROOT on a descriptor of the root; where the kernel lacks it the
// same walk is done one component at a time.  A relative path is relative to
// the current directory: while that directory lies inside the root it is
// resolved inside the root too, otherwise (and with RUVA_ROOT unset) it is
// used as it is.  With RUVA_ROOT unset every operation is the plain system
// call on the path.
//
// Every operation returns -1 with errno set when it fails.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

// Returns the host root without a trailing slash ("" when it is "/").
std::string host_root();

// Maps a host path to a path of this machine by text alone: an absolute path
// is normalised lexically ("." and ".." resolved, repeated slashes folded)
// and prefixed with the root; a relative path is returned unchanged.  Links
// are not looked at: the result is for naming (a command's argument, a
// message), never for opening a file of the host; use the operations below.
std::string host_path(std::string_view path);

// The reverse of host_path for a path of this machine: true with *host set
// to the host path when machine lies inside the root (with RUVA_ROOT unset,
// every absolute path), false for a relative path or one outside the root.
bool host_path_of(std::string_view machine, std::string *host);

// Opens the host path with open(2) flags (and mode, when flags create the
// file).  Close-on-exec is always added.  With O_NOFOLLOW a link in the last
// component is refused (ELOOP), links before it are still followed inside
// the root.
int host_open(std::string_view path, int flags, mode_t mode = 0);

// Opens the directory that holds the last component of the host path,
// resolved inside the root, for use with the *at calls (openat, fstatat,
// unlinkat, renameat, readlinkat, and fsync of the directory itself), and
// sets *name to that last component.  A path ending in "/", ".", ".." or
// naming the root itself has no last component: EINVAL.
int host_open_parent(std::string_view path, std::string *name);

// stat(2) of the host path, following a link in the last component inside
// the root.
int host_stat(std::string_view path, struct stat *st);

// lstat(2) of the host path: a link in the last component is described
// itself.
int host_lstat(std::string_view path, struct stat *st);

// Removes the name at the host path (never a directory; a link is removed
// as the link itself).
int host_unlink(std::string_view path);

// Makes the directory at the host path the current directory.
int host_chdir(std::string_view path);

// Follows the links in the last component of the host path, inside the
// root, and sets *resolved to the host path of the file they lead to (the
// path itself when it is no link).  A name that does not exist yet is its
// own resolution; a link leading to nothing is resolved to the name it
// leads to.  Fails with ELOOP after 40 links.
int host_resolve_links(std::string_view path, std::string *resolved);

// The same resolution inside a root given by the caller, a directory of this
// machine, instead of RUVA_ROOT: path is a host path ("/" is that root; a
// relative path is taken from the root as well), and no link met on the way
// leads out of root.  The host stand-in opens the files of the tree it works
// on with these.
int root_open(const std::string &root, std::string_view path, int flags, mode_t mode = 0);

// Opens the directory that holds the last component of path inside root (see
// host_open_parent).
int root_open_parent(const std::string &root, std::string_view path, std::string *name);

// Test-only: forces the component walk even where openat2 is available.
extern bool host_force_component_walk;
