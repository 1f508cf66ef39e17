#!/usr/bin/env bash
# Builds the programs the package and make install install (ruvaadm,
# ruvainst, ruvadiag, ruvaconf, ruvahost with its helpers, at386term) in
# their own build tree with Debian's flags: those of dpkg-buildflags with every
# hardening feature (stack protector, FORTIFY, position-independent
# executables, read-only relocations bound at start), optimised, without
# sanitizers, warnings as errors, the source and build paths mapped out of
# the programs.
#
#   packaging/hardened_build.sh BUILD
#
# BUILD is made when it is missing and prints the absolute path of BUILD.
# Two builds in the same tree at once wait for each other (a lock in it).
set -euo pipefail
umask 022
export LC_ALL=C

build=${1:?usage: packaging/hardened_build.sh BUILD}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
src=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$build"
build=$(cd "$build" && pwd)
# The flags are quoted for the build, which runs them through the shell: a
# path may hold spaces, not a single quote.
case "$src$build" in
  *"'"*) echo "build: the source or build path holds a quote; use another build tree or clone" >&2; exit 1 ;;
esac
exec 9>"$build/.hardened-build.lock"
flock 9
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath"
flag() { dpkg-buildflags --get "$1"; }
maps="'-ffile-prefix-map=$src=.' '-ffile-prefix-map=$build=build'"
cflags="$(flag CPPFLAGS) $(flag CFLAGS) $maps"
cxxflags="$(flag CPPFLAGS) $(flag CXXFLAGS) $maps"
ldflags=$(flag LDFLAGS)
# Configured once for these flags: a tree already configured with them is
# only brought up to date (a later sudo make install then writes nothing
# into it when the programs are built).
flags=$(printf '%s\n' "$cflags" "$cxxflags" "$ldflags")
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$build/.hardened-flags" 2>/dev/null)" != "$flags" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DRUVA_WERROR=ON -DRUVA_SANITIZE=OFF \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
  printf '%s\n' "$flags" >"$build/.hardened-flags"
fi
cmake --build "$build" -j "$jobs" --target ruvaadm ruvainst ruvadiag ruvaconf ruvahost at386term >/dev/null
echo "$build"
