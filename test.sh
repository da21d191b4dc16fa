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

# A skipped test says why on its output; ctest shows only that it was skipped.
say_skipped() {
  awk '/^[0-9]+\/[0-9]+ Testing: /{name=$3} /^SKIPPED: /{print "test.sh: " name " skipped: " substr($0, 10)}' \
    "$1/Testing/Temporary/LastTest.log"
}

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=ON -DCORVELAN_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
say_skipped build

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DCORVELAN_SANITIZE=ON -DCORVELAN_TESTS=ON -DCORVELAN_BENCHMARKS=OFF
cmake --build build-san -j "$jobs"
ctest --test-dir build-san --output-on-failure -j "$jobs"
say_skipped build-san

# The programs build with clang too, where it is installed.
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=OFF \
    -DCORVELAN_BENCHMARKS=OFF >/dev/null
  cmake --build build-clang -j "$jobs" >/dev/null
  echo "test.sh: the programs build with clang"
else
  echo "test.sh: clang++ not installed: the clang build is skipped"
fi
