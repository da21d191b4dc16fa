#!/usr/bin/env bash
# Times the whole job on a synthetic station beside its floor: LOG.T read
# once, and the bytes the run must write (the message files, MAIL.IN beside
# them and its copy in C:\FBB) written (bench/lower_bound.c).
#   bench/run.sh [--against REV] [P [L]]   defaults: 1000 partners, 100000 lines
#   bench/run.sh [--against REV] --table   the table for L = 1e4, 1e5, 1e6 at P = 100, 1000
# With --against, the programs of git revision REV are built too (in the
# scratch directory) and timed on the same stations in the same run, each
# line with its own ratio to the floor.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
against=""
if [ "${1:-}" = "--against" ]; then
  against=$2
  shift 2
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target corvelan corvelan-command >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/corvelan-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/lower_bound" bench/lower_bound.c

programs=("this:$top/build")
if [ -n "$against" ]; then
  mkdir "$work/src"
  git archive "$against" | tar -x -C "$work/src"
  cmake -S "$work/src" -B "$work/src/build" -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=OFF \
    -DCORVELAN_BENCHMARKS=OFF >/dev/null
  cmake --build "$work/src/build" -j "$(nproc)" --target corvelan corvelan-command >/dev/null
  programs=("$(git rev-parse --short "$against"):$work/src/build" "${programs[@]}")
fi

# timed LOG COMMAND...: runs COMMAND under /usr/bin/time -v (its report in
# LOG), printing the elapsed seconds
timed() {
  local log=$1 t0 t1
  shift
  t0=$(date +%s.%N)
  /usr/bin/time -v "$@" >/dev/null 2>"$log"
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

# measure P L: one line per program, "program P L wall-s cpu-s peak-kB floor-s ratio"
measure() {
  local p=$1 l=$2 station="$work/s-$1-$2"
  python3 bench/make_station.py "$station.orig" --partners "$p" --lines "$l"
  local results=() name dir log="$work/time.txt" wall cpu peak mail=""
  for program in "${programs[@]}"; do
    name=${program%%:*}
    dir=${program#*:}
    rm -rf "$station"
    cp -a "$station.orig" "$station"
    ln -sf "$dir/corvelan-command" "$station/C/COMMAND.COM"
    sync  # what earlier runs left to write back is not this run's work
    wall=$(cd "$station/C" && CORVELAN_DRIVE_C="$station/C" timed "$log" "$dir/corvelan") || {
      echo "$name: run failed:"; cat "$log"; exit 1; }
    cpu=$(awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {print u+s}' "$log")
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    results+=("$name $wall $cpu $peak")
    if [ -z "$mail" ]; then
      mail="$station/C/FBB/mail.in"
      cp "$mail" "$work/mail.in"
    elif ! cmp -s "$station/C/FBB/mail.in" "$work/mail.in"; then
      echo "$name: MAIL.IN differs from ${programs[0]%%:*}'s"; exit 1
    fi
  done
  # The floor, for the files these runs wrote.
  local messages bytes floor
  messages=$(grep -a -c '^SP ' "$work/mail.in" || true)
  bytes=$(stat -c %s "$work/mail.in")
  mkdir "$work/floor"
  sync
  floor=$(timed "$log" "$work/lower_bound" "$station.orig/LOG.T.ORIG" "$work/floor" "$messages" "$bytes")
  rm -rf "$work/floor" "$station" "$station.orig"
  for r in "${results[@]}"; do
    read -r name wall cpu peak <<<"$r"
    printf "%-8s %6d %8d %9.3f %9.3f %8d %9.3f %7.2f\n" "$name" "$p" "$l" "$wall" "$cpu" "$peak" "$floor" \
      "$(echo "$wall / $floor" | bc -l)"
  done
}

printf "%-8s %6s %8s %9s %9s %8s %9s %7s\n" program P L wall-s cpu-s peak-kB floor-s ratio
if [ "${1:-}" = "--table" ]; then
  for p in 100 1000; do
    for l in 10000 100000 1000000; do measure "$p" "$l"; done
  done
else
  measure "${1:-1000}" "${2:-100000}"
fi
