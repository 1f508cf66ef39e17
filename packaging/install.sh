#!/usr/bin/env bash
# Installs the programs, the host stand-in's helper programs and the manual
# pages, and removes exactly what it installs.
#
#   PREFIX=/usr/local DESTDIR= packaging/install.sh install BUILD
#   PREFIX=/usr/local DESTDIR= packaging/install.sh uninstall
#
# ruvaadm, ruvainst, ruvadiag and ruvaconf go into PREFIX/sbin, ruvahost and
# at386term into PREFIX/bin, the stand-in's helpers (the idtools program, the
# driver stand-in q7a8d and the driver object Driver.o) into PREFIX/lib/ruva,
# where ruvahost finds them from its own place, the manual pages into
# PREFIX/share/man, with @PREFIX@ in them made the prefix and @VERSION@ the
# package's version (the top CMakeLists.txt names it), ruvaconf's JSON
# Schema into PREFIX/share/ruva, the Ansible module ruva_config where Ansible
# looks for modules (PREFIX/share/ansible/plugins/modules) and its example
# playbook into PREFIX/share/doc/ruva/examples.  The programs are stripped
# as Debian strips them (BUILD is the package's build,
# packaging/hardened_build.sh).  Each installed or removed file is printed.
set -euo pipefail
umask 022

src=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
case $prefix in
  /*) ;;
  *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
case $destdir in
  ''|/*) ;;
  *) destdir=$(pwd)/$destdir ;;
esac
prefix=${prefix%/}
destdir=${destdir%/}
# The prefix as a replacement text of sed.
prefix_sed=$(printf '%s' "$prefix" | sed 's/[&|\\]/\\&/g')
version=$(sed -n 's/^project[(]ruva VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "install: $src/CMakeLists.txt names no version" >&2
  exit 1
fi

# Directory under PREFIX, mode, file: "build/" files come from the build
# tree, the others from the source tree.
files=(
  "sbin           0755 build/app/ruvaadm"
  "sbin           0755 build/app/ruvainst"
  "sbin           0755 build/diag/ruvadiag"
  "sbin           0755 build/fleet/ruvaconf"
  "bin            0755 build/host/ruvahost"
  "bin            0755 build/tools/at386term"
  "lib/ruva       0755 build/host/idtool"
  "lib/ruva       0755 build/host/q7a8d"
  "lib/ruva       0644 build/host/Driver.o"
  "share/man/man8 0644 man/ruvaadm.8"
  "share/man/man8 0644 man/ruvainst.8"
  "share/man/man8 0644 man/ruvadiag.8"
  "share/man/man8 0644 man/ruvaconf.8"
  "share/man/man1 0644 man/ruvahost.1"
  "share/man/man1 0644 man/at386term.1"
  "share/ruva     0644 packaging/ruvaconf.schema.json"
  "share/ansible/plugins/modules 0644 packaging/ansible/ruva_config.py"
  "share/doc/ruva/examples 0644 packaging/ansible/ruva_config.yml"
)

case ${1:-} in
  install)
    build=${2:?usage: packaging/install.sh install BUILD}
    build=$(cd "$build" && pwd)
    for entry in "${files[@]}"; do
      read -r dir mode file <<<"$entry"
      case $file in
        build/*) from=$build/${file#build/} ;;
        *) from=$src/$file ;;
      esac
      if [ ! -f "$from" ]; then
        echo "install: $from is missing (build the programs first: packaging/hardened_build.sh $2)" >&2
        exit 1
      fi
    done
    for entry in "${files[@]}"; do
      read -r dir mode file <<<"$entry"
      case $file in
        build/*) from=$build/${file#build/} ;;
        *) from=$src/$file ;;
      esac
      to=$destdir$prefix/$dir/${file##*/}
      case $file in
        man/*)
          mkdir -p "${to%/*}"
          sed -e "s|@PREFIX@|$prefix_sed|g" -e "s|@VERSION@|$version|g" "$from" >"$to.new"
          chmod "$mode" "$to.new"
          mv -f "$to.new" "$to"
          ;;
        *)
          install -D -m "$mode" "$from" "$to"
          case $file:$mode in
            build/*:0755) strip --strip-unneeded --remove-section=.comment --remove-section=.note "$to" ;;
          esac
          ;;
      esac
      echo "installed $to"
    done
    ;;
  uninstall)
    for entry in "${files[@]}"; do
      read -r dir mode file <<<"$entry"
      to=$destdir$prefix/$dir/${file##*/}
      if [ -e "$to" ] || [ -L "$to" ]; then
        rm -f "$to"
        echo "removed $to"
      fi
    done
    # The directories of our own.
    for dir in lib/ruva share/ruva share/doc/ruva/examples share/doc/ruva; do
      rmdir "$destdir$prefix/$dir" 2>/dev/null || true
    done
    ;;
  *)
    echo "usage: packaging/install.sh install BUILD | uninstall" >&2
    exit 2
    ;;
esac
