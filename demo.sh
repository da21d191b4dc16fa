#!/usr/bin/env bash
# Builds CORVELAN if needed, copies the demo station to a temporary
# directory, installs the interpreter as its C:\COMMAND.COM, runs the whole
# job there and shows what reached the BBS and what is left in the stats
# directory.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi
if [ ! -x build/corvelan ] || [ ! -x build/corvelan-command ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build -j "$(nproc)" --target corvelan corvelan-command >/dev/null
if [ -f logreport/CMakeLists.txt ]; then
  cmake --build build -j "$(nproc)" --target corvelan-logreport >/dev/null
fi

station=$(mktemp -d /tmp/corvelan-demo.XXXXXX)
cp -r demo/C "$station/C"
ln -s "$top/build/corvelan-command" "$station/C/COMMAND.COM"
export CORVELAN_DRIVE_C="$station/C"
export PATH="$top/build:$PATH"

echo "== Station in $station"
echo "== Running corvelan in C:\\ (status follows)"
set +e
(cd "$station/C" && "$top/build/corvelan")
status=$?
set -e
echo "== Exit status: $status"
echo
if [ -f "$station/C/FBB/mail.in" ]; then
  echo "== C:\\FBB\\MAIL.IN (the BBS imports this file; shown from code page 437, CR LF as line ends)"
  iconv -f CP437 -t UTF-8 "$station/C/FBB/mail.in" | tr -d '\r'
else
  echo "== No MAIL.IN reached C:\\FBB"
fi
echo
echo "== Left in C:\\FBB\\STATS"
ls -l "$station/C/FBB/STATS"
