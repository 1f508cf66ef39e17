#!/usr/bin/env bash
# Builds the Debian package ruva_VERSION_ARCH.deb with Debian's own tools:
# the programs compiled in their own build tree with the flags of
# dpkg-buildflags (packaging/hardened_build.sh: every hardening feature,
# stack protector, FORTIFY, read-only relocations bound at start), the files
# of make install with PREFIX=/usr (the programs stripped as Debian does),
# the manual pages and the changelog compressed, the copyright file, the shared-library
# dependencies found by dpkg-shlibdeps, dpkg-deb to pack.
#
#   MAINTAINER="Name <address>" packaging/deb.sh BUILD VERSION OUTDIR
#
# BUILD is made when it is missing.  Prints the path of the package.  The
# same commit gives the same package byte for byte: every time stamp is
# SOURCE_DATE_EPOCH (by default the date of the last entry of
# packaging/changelog) and the paths of the source and build trees are
# mapped out of the programs.  Beside the libraries, the package needs a C
# compiler and the C library's development files: the simulated hosts'
# idbuild compiles and links a kernel image.
set -euo pipefail
umask 022
export LC_ALL=C

usage="usage: packaging/deb.sh BUILD VERSION OUTDIR"
build=${1:?$usage}
version=${2:?$usage}
out=${3:?$usage}
maintainer=${MAINTAINER:-RUVA Velmora packaging team <packaging@ruva-velmora.org>}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
src=$(cd "$(dirname "$0")/.." && pwd)
arch=$(dpkg --print-architecture)

changelog_version=$(dpkg-parsechangelog -l "$src/packaging/changelog" -SVersion)
if [ "$changelog_version" != "$version" ]; then
  echo "deb: packaging/changelog is at version $changelog_version, not $version: add an entry" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$src/packaging/changelog" -STimestamp)}

# The package's own build: Debian's flags, every hardening feature.
build=$(JOBS=$jobs bash "$src/packaging/hardened_build.sh" "$build")

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.deb-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/root

PREFIX=/usr DESTDIR=$root bash "$src/packaging/install.sh" install "$build" >/dev/null
gzip -9n "$root"/usr/share/man/man*/*
doc=$root/usr/share/doc/ruva
install -D -m 0644 "$src/packaging/copyright" "$doc/copyright"
gzip -9nc "$src/packaging/changelog" >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"
install -D -m 0644 "$src/packaging/lintian-overrides" "$root/usr/share/lintian/overrides/ruva"
programs=("$root"/usr/bin/* "$root"/usr/sbin/* "$root"/usr/lib/ruva/idtool "$root"/usr/lib/ruva/q7a8d)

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
Maintainer: $maintainer
Installed-Size: $size
Depends: $shlibs, gcc, libc6-dev
Suggests: picocom | minicom | socat, ansible-core
Section: admin
Priority: optional
Description: administration utilities of RUVA Velmora Family serial boards
 ruvaadm configures the boards, the baud-rate bands, FIFO levels, flow
 control and getty settings of the q7a8 driver on an SVR4 host, shows
 live traffic counts and line status and offers a dumb terminal;
 ruvainst installs the driver package.  ruvadiag gives the port status
 and line errors to scripts, as text, JSON or metrics for the node
 exporter's textfile collector.  ruvaconf shows, checks and applies
 the whole configuration as one JSON document (with a JSON Schema and
 the Ansible module ruva_config).  ruvahost lays out and boots a
 simulated host with a driver stand-in and live ports, so that every
 screen works on Linux; at386term shows the programs' AT386 console
 output in any UTF-8 terminal.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
deb=$out/ruva_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
