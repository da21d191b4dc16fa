#!/usr/bin/env bash
# Runs the whole-run tests, the fault tests and the interpreter tests with
# the program and the command interpreter under valgrind memcheck. A
# directory stands in for the build directory: its `corvelan` and
# `corvelan-command` start the built ones under valgrind, and so does its
# `corvelan-logreport`, which the tests' batch files run from PATH. Every process
# leaves a report file; any memcheck error or leak fills it (and makes the
# process end with status 99), and the script fails and shows the reports
# that are not empty.
#   tests/valgrind.sh [BUILD_DIR]        default: build (a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
suites=(tests/run_test tests/fault_test shell/interpreter_test)
for f in corvelan corvelan-command corvelan-logreport "${suites[@]}"; do
  [ -x "$build/$f" ] || { echo "$build/$f is missing: build first" >&2; exit 2; }
done

stand_in=$(mktemp -d /tmp/corvelan-valgrind.XXXXXX)
trap 'rm -rf "$stand_in"' EXIT
mkdir "$stand_in/reports"
for program in corvelan corvelan-command corvelan-logreport; do
  cat > "$stand_in/$program" <<WRAPPER
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \\
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --child-silent-after-fork=yes \\
  --log-file="$stand_in/reports/$program-%p.txt" "$build/$program" "\$@"
WRAPPER
  chmod +x "$stand_in/$program"
done

status=0
for t in "${suites[@]}"; do
  echo "== $t, under valgrind"
  CORVELAN_BUILD_DIR="$stand_in" CORVELAN_SOURCE_DIR="$(pwd)" CORVELAN_VALGRIND=1 "$build/$t" || status=1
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
