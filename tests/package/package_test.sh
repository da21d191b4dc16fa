#!/bin/sh
# Builds the .deb of a Release build, unpacks it with dpkg -x into a
# scratch root, checks what a Debian package must hold and how its programs
# are built, runs the installed demo with the installed programs, and runs
# lintian --pedantic when it is installed (any error or warning fails).
#
#   package_test.sh BUILD_DIRECTORY
set -eu
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (it builds or reads the package)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvelan-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' HUP INT TERM
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAILED: cpack could not build the package"
  exit 1
fi
deb=$(ls "$scratch"/out/corvelan_*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
echo "package: $(basename "$deb")"

# What the package holds.
for file in usr/bin/corvelan usr/bin/corvelan-command usr/bin/corvelan-logreport \
    usr/share/doc/corvelan/copyright usr/share/doc/corvelan/changelog.Debian.gz \
    usr/share/doc/corvelan/demo.sh usr/share/doc/corvelan/demo/C/FBB/STATS/STATUS.2SA \
    usr/share/man/man1/corvelan.1.gz usr/lib/systemd/system/corvelan.service \
    usr/lib/systemd/system/corvelan.timer etc/default/corvelan; do
  [ -f "$root/$file" ] || fail "the package has no /$file"
done
# The README and the reference pages, as in the tree, and every page a
# page links to is installed beside it.
source=$(cd "$(dirname "$0")/../.." && pwd)
docs=usr/share/doc/corvelan
cmp -s "$source/README.md" "$root/$docs/README.md" || fail "the package has not the README of the tree"
for page in "$source"/doc/*.md; do
  cmp -s "$page" "$root/$docs/doc/${page##*/}" || fail "the package has not the tree's doc/${page##*/}"
done
for page in "$root/$docs/README.md" "$root/$docs"/doc/*.md; do
  for link in $(grep -o '](\([^)#]*\.md\)' "$page" | sed 's/^](//'); do
    [ -f "$(dirname "$page")/$link" ] || fail "${page#"$root"} links to $link, which is not installed"
  done
done
grep -qx '/etc/default/corvelan' "$scratch/control/conffiles" || fail "/etc/default/corvelan is not a conffile"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/corvelan/copyright" || fail "the copyright file is not in the machine-readable format"
grep -q "^ExecStart=.* /usr/bin/corvelan --once'\$" "$root/usr/lib/systemd/system/corvelan.service" ||
  fail "corvelan.service does not start /usr/bin/corvelan --once"
grep -q '^EnvironmentFile=/etc/default/corvelan$' "$root/usr/lib/systemd/system/corvelan.service" ||
  fail "corvelan.service does not read /etc/default/corvelan"
grep -q '^KillMode=mixed$' "$root/usr/lib/systemd/system/corvelan.service" ||
  fail "corvelan.service does not leave the stopping of its commands to corvelan"
grep -q '^TimeoutStartSec=' "$root/usr/lib/systemd/system/corvelan.service" ||
  fail "corvelan.service has no start time-out"
[ ! -e "$scratch/control/postinst" ] || fail "the package has a postinst (the units are not to be enabled)"

# How the programs are built: PIE, relro and bind-now, stack protector,
# fortified calls where the compiler could check them, no .comment.
for program in corvelan corvelan-command corvelan-logreport; do
  elf=$root/usr/bin/$program
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$program is not a position-independent executable"
  readelf -l "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -d "$elf" | grep -q 'BIND_NOW' || fail "$program is not bound at start (-z now)"
  readelf -S "$elf" | grep -q '\.comment' && fail "$program has a .comment section"
  readelf -W --dyn-syms "$elf" | grep -q '__stack_chk_fail' || fail "$program has no stack protector"
done
readelf -W --dyn-syms "$root/usr/bin/corvelan" | grep -q '__[a-z]*_chk@' || fail "corvelan has no fortified calls"

# The installed demo, with the installed programs, cleans up after itself.
mkdir "$scratch/tmp"
status=0
TMPDIR=$scratch/tmp sh "$root/usr/share/doc/corvelan/demo.sh" --programs "$root/usr/bin" >"$scratch/demo.out" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || { cat "$scratch/demo.out"; fail "the installed demo ended with $status"; }
[ -z "$(ls -A "$scratch/tmp")" ] || fail "the installed demo left its scratch directory: $(ls "$scratch/tmp")"
for expected in \
    '-- DEL \*\.A  \[stage 1, step 7: ' \
    '^File not found' \
    '^        1 file(s) copied' \
    'corvelan ended with exit status 0' \
    '07 is the report number' \
    '94 is the report suffix' \
    '^   EA4ABC   line [0-9]* of LOG.T, 39 messages: a row in the table and a message$' \
    '^   EB3XYZ   .* 0 messages .*no row in the table, but a message' \
    '^   EA9NOT   not in LOG.T .*: no message$' \
    '^SP EA4ABC  $' \
    '^Reporte N.* 07/94 de CORVELAN$'; do
  grep -q -- "$expected" "$scratch/demo.out" || fail "the installed demo does not show /$expected/"
done
if grep -q '^SP EA9NOT' "$scratch/demo.out"; then fail "EA9NOT got a message"; fi

# lintian, when it is here.
if command -v lintian >/dev/null; then
  status=0
  lintian --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" || status=$?
  sed 's/^/lintian: /' "$scratch/lintian.out"
  if [ "$status" -ne 0 ]; then
    grep -v 'running with root privileges' "$scratch/lintian.err" || true
    fail "lintian --pedantic ended with $status (errors or warnings, or it could not run)"
  fi
  echo "lintian --pedantic: $(grep -c '^[A-Z]: ' "$scratch/lintian.out" || true) tag(s) shown"
else
  echo "lintian is not installed: the package was not checked with it"
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASSED"
