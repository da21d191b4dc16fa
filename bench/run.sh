#!/usr/bin/env bash
# Times the whole job on a synthetic station beside the lower bound of the
# work it must do (reading LOG.T once per partner in 512-byte reads).
#   bench/run.sh [PARTNERS [LINES]]     defaults: 1000 partners, 100000 lines
#   bench/run.sh --table                the growth table for L = 1e4, 1e5, 1e6 at P = 100, 1000
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target corvelan corvelan-command >/dev/null
work=$(mktemp -d /tmp/corvelan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/lower_bound" bench/lower_bound.c

# measure P L: prints "P L program-seconds cpu-seconds peak-kB lower-bound-seconds ratio"
measure() {
  local p=$1 l=$2 station="$work/s-$1-$2"
  python3 bench/make_station.py "$station" --partners "$p" --lines "$l"
  ln -sf "$top/build/corvelan-command" "$station/C/COMMAND.COM"
  local log="$work/time.txt"
  (cd "$station/C" && CORVELAN_DRIVE_C="$station/C" /usr/bin/time -v "$top/build/corvelan" >/dev/null 2>"$log") || {
    echo "run failed:"; cat "$log"; exit 1; }
  local wall user sys peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  user=$(awk -F': ' '/User time/ {print $2}' "$log")
  sys=$(awk -F': ' '/System time/ {print $2}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  local t0 t1 lb
  t0=$(date +%s.%N)
  "$work/lower_bound" "$station/LOG.T.ORIG" "$p" >/dev/null
  t1=$(date +%s.%N)
  lb=$(echo "$t1 - $t0" | bc -l)
  printf "%6d %8d %9.3f %9.3f %8d %9.3f %6.2f\n" "$p" "$l" "$wall" "$(echo "$user + $sys" | bc -l)" "$peak" "$lb" \
    "$(echo "$wall / $lb" | bc -l)"
  rm -rf "$station"
}

printf "%6s %8s %9s %9s %8s %9s %6s\n" P L wall-s cpu-s peak-kB bound-s ratio
if [ "${1:-}" = "--table" ]; then
  for p in 100 1000; do
    for l in 10000 100000 1000000; do measure "$p" "$l"; done
  done
else
  measure "${1:-1000}" "${2:-100000}"
fi
