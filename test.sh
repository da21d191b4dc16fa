#!/usr/bin/env bash
# Builds and runs every test of CORVELAN: once in the normal build, once in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

# What the build needs; a new machine has it, anything missing comes from Debian.
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)  # the package test builds the .deb
command -v file >/dev/null || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

# What each build's tests gave, for the summary at the end: a line of
# counts, the skipped tests with the reason each gave on its output, the
# failed ones, and how the tests against the real BBS went.
summary=()
started=$SECONDS

# The counts, skips and failures of a ctest run from its JUnit file.
tell_tests() {  # build-directory what junit-file
  local dir=$1 what=$2 junit=$3
  if [ ! -s "$junit" ]; then
    summary+=("$dir ($what): the tests did not run")
    return
  fi
  local counts
  counts=$(awk -F'"' '/^[ \t]*tests=/{t=$2} /^[ \t]*failures=/{f=$2} /^[ \t]*skipped=/{s=$2} /^[ \t]*disabled=/{d=$2}
    END{printf "%d passed, %d failed, %d skipped", t-f-s-d, f, s+d}' "$junit")
  summary+=("$dir ($what): $counts")
  # (status is local here: the caller's own status must outlive the loop)
  local bbs ran=0 skipped=0 failed=0 status name reason
  bbs=$(ctest --test-dir "$dir" -N -L bbs | awk '/Test +#/{print $3}')
  while IFS=$'\t' read -r status name reason; do
    case $status in
      skipped) summary+=("  test.sh: $name skipped: $reason") ;;
      fail) summary+=("  failed: $name") ;;
    esac
    if grep -qxF "$name" <<<"$bbs"; then
      case $status in skipped) skipped=$((skipped + 1)) ;; fail) failed=$((failed + 1)) ;; *) ran=$((ran + 1)) ;; esac
    fi
  done < <(junit_cases "$junit")
  summary+=("  against the real BBS: $ran passed, $failed failed, $skipped skipped")
}

# One line per test case: its status (run, fail, skipped), its name, and
# for a skipped one the reason from its output ("SKIPPED: why", or the line
# after GoogleTest's "Skipped").
junit_cases() {
  awk '
    function text(s) { gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s }
    /<testcase / {
      match($0, / name="[^"]*"/); name = text(substr($0, RSTART + 7, RLENGTH - 8))
      match($0, / status="[^"]*"/); status = substr($0, RSTART + 9, RLENGTH - 10)
      skipped = 0; reason = ""; out = 0; after = 0
    }
    /<skipped/ { skipped = 1 }
    /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
    out {
      line = $0; last = sub(/<\/system-out>.*/, "", line)
      if (skipped && reason == "") {
        if (line ~ /^SKIPPED: /) reason = substr(line, 10)
        else if (after && line != "") reason = line
        after = line ~ /: Skipped$/
      }
      if (last) out = 0
    }
    /<\/testcase>/ {
      if (skipped) status = "skipped"
      printf "%s\t%s\t%s\n", status, name, text(reason == "" ? "no reason given" : reason)
    }' "$1"
}

say_summary() {
  local status=$? elapsed=$((SECONDS - started)) line
  echo
  echo "test.sh: summary"
  for line in "${summary[@]}"; do echo "  $line"; done
  printf '  time: %d min %02d s\n' $((elapsed / 60)) $((elapsed % 60))
  if [ "$status" -eq 0 ]; then echo "test.sh: every test passed"; else echo "test.sh: FAILED (exit status $status)"; fi
}
trap say_summary EXIT

# Runs the tests of a build; a failure ends test.sh once the build's
# results are noted.
run_tests() {  # build-directory what
  local junit="$1/test-results.xml" status=0
  rm -f "$junit"
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --output-junit "$PWD/$junit" || status=$?
  tell_tests "$1" "$2" "$junit"
  return "$status"
}

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=ON -DCORVELAN_BENCHMARKS=ON
cmake --build build -j "$jobs"
run_tests build Release

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DCORVELAN_SANITIZE=ON -DCORVELAN_TESTS=ON -DCORVELAN_BENCHMARKS=OFF
cmake --build build-san -j "$jobs"
run_tests build-san "Debug, AddressSanitizer and UndefinedBehaviorSanitizer"

# The programs build with clang too, where it is installed.
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=OFF \
    -DCORVELAN_BENCHMARKS=OFF >/dev/null
  cmake --build build-clang -j "$jobs" >/dev/null
  summary+=("build-clang: the programs build with clang")
else
  summary+=("build-clang: skipped, clang++ is not installed")
fi
