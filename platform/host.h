// Host paths: the one place where a path of the target host becomes a path of
// this machine.
//
// The setting RUVA_ROOT names the directory that stands for "/" of the host.
// Unset or empty means "/": on a real host the programs touch exactly the paths
// they name.  Every absolute path the programs use goes through host_path();
// the texts shown to the user keep the host's own path.
#pragma once

#include <string>
#include <string_view>

// Returns the host root without a trailing slash ("" when it is "/").
std::string host_root();

// Maps a host path to a path of this machine.  An absolute path is normalised
// lexically ("." and ".." resolved, repeated slashes folded) so that it can
// never leave the host root, then prefixed with the root.  A relative path is
// returned unchanged: it is relative to the current directory, which is itself
// inside the host.
std::string host_path(std::string_view path);
