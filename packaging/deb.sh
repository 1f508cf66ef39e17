#!/usr/bin/env bash
# Builds the Debian package ruva_VERSION_ARCH.deb from a build tree with
# Debian's own tools: the files of make install with PREFIX=/usr, the
# manual pages compressed and the programs stripped as Debian does, the
# shared-library dependencies found by dpkg-shlibdeps, dpkg-deb to pack.
#
#   packaging/deb.sh BUILD VERSION OUTDIR
#
# Prints the path of the package.  Beside the libraries, the package needs
# a C compiler and the C library's development files: the simulated hosts'
# idbuild compiles and links a kernel image.
set -euo pipefail
umask 022

build=${1:?usage: packaging/deb.sh BUILD VERSION OUTDIR}
version=${2:?usage: packaging/deb.sh BUILD VERSION OUTDIR}
out=${3:?usage: packaging/deb.sh BUILD VERSION OUTDIR}
src=$(cd "$(dirname "$0")/.." && pwd)
arch=$(dpkg --print-architecture)
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.deb-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/root

PREFIX=/usr DESTDIR=$root bash "$src/packaging/install.sh" install "$build" >/dev/null
gzip -9n "$root"/usr/share/man/man*/*
programs=("$root"/usr/bin/* "$root"/usr/sbin/* "$root"/usr/lib/ruva/idtool "$root"/usr/lib/ruva/q7a8d)
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${programs[@]}"

# dpkg-shlibdeps reads the package's debian/control: a minimal one.
mkdir -p "$stage/src/debian"
printf 'Source: ruva\n\nPackage: ruva\nArchitecture: any\n' >"$stage/src/debian/control"
shlibs=$(cd "$stage/src" && dpkg-shlibdeps -O "${programs[@]/#/-e}" 2>/dev/null)
shlibs=${shlibs#shlibs:Depends=}
[ -n "$shlibs" ] || { echo "deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --apparent-size "$root" | cut -f1)
mkdir "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: ruva
Version: $version
Architecture: $arch
Maintainer: RUVA Velmora Family utilities <root@localhost>
Installed-Size: $size
Depends: $shlibs, gcc, libc6-dev
Suggests: picocom | minicom | socat
Section: admin
Priority: optional
Description: administration utilities of RUVA Velmora Family serial boards
 ruvaadm configures the boards, the baud-rate bands, FIFO levels, flow
 control and getty settings of the q7a8 driver on an SVR4 host, shows
 live traffic counts and line status and offers a dumb terminal;
 ruvainst installs the driver package.  ruvahost lays out and boots a
 simulated host with a driver stand-in and live ports, so that every
 screen works on Linux; at386term shows the programs' AT386 console
 output in any UTF-8 terminal.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
deb=$out/ruva_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
