#!/usr/bin/env bash
# Runs the whole-run tests and the fault tests with the program itself under
# valgrind memcheck. A directory stands in for the build directory: its
# `corvelan` starts the built one under valgrind, its `corvelan-command` is
# the built interpreter (not under valgrind). Any memcheck error or leak
# makes the program end with status 99, which fails the test that ran it;
# the reports are shown at the end.
#   tests/valgrind.sh [BUILD_DIR]        default: build (a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
for f in corvelan corvelan-command tests/run_test tests/fault_test; do
  [ -x "$build/$f" ] || { echo "$build/$f is missing: build first" >&2; exit 2; }
done

stand_in=$(mktemp -d /tmp/corvelan-valgrind.XXXXXX)
trap 'rm -rf "$stand_in"' EXIT
mkdir "$stand_in/reports"
cat > "$stand_in/corvelan" <<WRAPPER
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \\
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --child-silent-after-fork=yes \\
  --log-file="$stand_in/reports/%p.txt" "$build/corvelan" "\$@"
WRAPPER
chmod +x "$stand_in/corvelan"
ln -s "$build/corvelan-command" "$stand_in/corvelan-command"

status=0
for t in run_test fault_test; do
  echo "== $t, the program under valgrind"
  CORVELAN_BUILD_DIR="$stand_in" CORVELAN_SOURCE_DIR="$(pwd)" CORVELAN_VALGRIND=1 "$build/tests/$t" || status=1
done

runs=$(find "$stand_in/reports" -type f | wc -l)
reported=$(find "$stand_in/reports" -type f -size +0 | wc -l)
echo "== $runs runs under valgrind, $reported with a report"
for r in $(find "$stand_in/reports" -type f -size +0); do
  echo "-- $r"
  cat "$r"
done
[ "$reported" -eq 0 ] || status=1
exit $status
