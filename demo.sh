#!/bin/sh
# The whole job on the demo station, explained step by step.
#
# In the source tree (beside CMakeLists.txt) it first builds the three
# programs (nothing else) and runs those. Installed (share/doc/corvelan,
# beside the demo folder) it runs the programs found on PATH, or those in
# --programs DIR. The station is copied to a scratch directory, which is
# removed at the end unless --keep is given.
#
#   demo.sh [--keep] [--programs DIR]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
keep=no
programs=
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=yes ;;
    --programs)
      [ $# -ge 2 ] || { echo "demo.sh: --programs needs a directory" >&2; exit 2; }
      programs=$(cd "$2" && pwd)
      shift ;;
    -h|--help)
      sed -n '2,10s/^# \{0,1\}//p' "$0"
      exit 0 ;;
    *) echo "demo.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ ! -d "$here/demo/C" ]; then
  echo "demo.sh: no demo station beside this script ($here/demo/C)" >&2
  exit 1
fi

# --- The programs -------------------------------------------------------------
if [ -z "$programs" ] && [ -f "$here/CMakeLists.txt" ]; then
  # From the source tree: build what the demo runs, and only that.
  need=
  command -v cmake >/dev/null || need="$need cmake"
  command -v g++ >/dev/null || need="$need g++"
  if [ -n "$need" ]; then
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $need
  fi
  if [ ! -f "$here/build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DCORVELAN_TESTS=OFF \
      -DCORVELAN_BENCHMARKS=OFF >/dev/null
  fi
  cmake --build "$here/build" -j "$(nproc)" --target corvelan corvelan-command corvelan-logreport >/dev/null
  programs=$here/build
fi
if [ -n "$programs" ]; then
  PATH=$programs:$PATH
  export PATH
fi
for program in corvelan corvelan-command corvelan-logreport; do
  if ! command -v "$program" >/dev/null; then
    echo "demo.sh: $program not found${programs:+ in $programs} (install the package, or give --programs DIR)" >&2
    exit 1
  fi
done
corvelan=$(command -v corvelan)
CORVELAN_DEMO_COMMAND=$(command -v corvelan-command)
export CORVELAN_DEMO_COMMAND

# --- The station ----------------------------------------------------------------
station=$(mktemp -d "${TMPDIR:-/tmp}/corvelan-demo.XXXXXX")
if [ "$keep" = yes ]; then
  trap 'echo "== The station is kept in $station"' EXIT
else
  trap 'rm -rf "$station"' EXIT
fi
trap 'exit 130' HUP INT PIPE TERM
cp -R "$here/demo/C" "$station/C"
chmod -R u+w "$station/C"
CORVELAN_DRIVE_C=$station/C
CORVELAN_DEMO_STATION=$station
export CORVELAN_DRIVE_C CORVELAN_DEMO_STATION

# C:\COMMAND.COM is the interpreter behind a small script that first says
# which command line of the run it is given, and what that line is for.
cat >"$station/interpreter" <<'EOF'
#!/bin/sh
line=${1#/C }
mark=$CORVELAN_DEMO_STATION/after-ren
case $line in
  'CD C:\FBB') what='stage 1, step 1: to the BBS directory' ;;
  'CD C:\FBB\STATS') what='stage 1, step 2: to the stats directory, where the run works' ;;
  'DEL LOG.WRI') what='stage 1, step 3: the last run'"'"'s log report (none on a first run)' ;;
  'DEL FBBLOG.*')
    if [ -e "$mark" ]; then what='stage 6, step 3: weekly logs named FBBLOG.* (STATUS.BAT has removed its copies)'
    else what='stage 1, step 4: weekly logs named FBBLOG.* left from before (none)'; fi ;;
  'COPY C:\FBB\SYSTEM\LOG\*.* C:\FBB\STATS') what='stage 1, step 5: the BBS'"'"'s weekly logs, copied here' ;;
  'STATUS.BAT') what='stage 1, step 6: the sysop'"'"'s batch file, which makes LOG.T from the copies' ;;
  'DEL *.A') what='stage 1, step 7: by-products of STATUS.BAT (none here)' ;;
  'DEL *.B') what='stage 1, step 8: by-products of STATUS.BAT (none here)' ;;
  'DEL *.C') what='stage 1, step 9: by-products of STATUS.BAT (none here)' ;;
  'DEL *.D') what='stage 1, step 10: by-products of STATUS.BAT (none here)' ;;
  'DEL *.E') what='stage 1, step 11: by-products of STATUS.BAT (none here)' ;;
  'DEL *.@') what='stage 1, step 12: by-products of STATUS.BAT (none here)' ;;
  'COPY *.PMI MAIL.IN') what='stage 5: the partner messages joined into MAIL.IN' ;;
  'REN LOG.T LOG.WRI') what='stage 6, step 1: LOG.T kept as LOG.WRI'; : >"$mark" ;;
  'COPY *.IN C:\FBB') what='stage 6, step 2: MAIL.IN handed to the BBS in C:\FBB' ;;
  'DEL *.PMI') what='stage 6, step 4: the partner messages' ;;
  'DEL *.IN') what='stage 6, step 5: the local MAIL.IN' ;;
  *) what='a command line' ;;
esac
printf '%s\n' "-- $line  [$what]"
exec "$CORVELAN_DEMO_COMMAND" "$@"
EOF
chmod +x "$station/interpreter"
ln -s "$station/interpreter" "$station/C/COMMAND.COM"

stats=$station/C/FBB/STATS
printf '== The demo station, copied to %s\n' "$station"
printf '   C:\\FBB\\STATS\\STATUS.2SA   the partner list, one a line: %s\n' \
  "$(sed 's/\r$//; s/^$/(empty line)/' "$stats/STATUS.2SA" | paste -sd ' ')"
printf '   C:\\FBB\\STATS\\STATUS.BAT   makes LOG.T with corvelan-logreport; last line "%s"\n' \
  "$(sed 's/\r$//' "$stats/STATUS.BAT" | tail -n 1)"
printf '   C:\\FBB\\SYSTEM\\LOG         the BBS'"'"'s weekly logs: %s\n' "$(ls "$station/C/FBB/SYSTEM/LOG" | paste -sd ' ')"
echo
echo "== Running corvelan in C:\\. Each command line it hands to the interpreter"
echo "   is shown with what it is for. A DEL that finds nothing answers"
echo "   \"File not found\": no fault, the run goes on. A COPY lists the files it"
echo "   copied and ends with the count of files it made: \"1 file(s) copied\" for the"
echo "   join COPY *.PMI MAIL.IN too, which lists every message file it read but makes"
echo "   one file, MAIL.IN, as DOS counts it. A COPY that finds nothing to copy says"
echo "   \"File not found - *.PMI\" (the name as typed) and \"0 file(s) copied\"."
set +e
(cd "$station/C" && "$corvelan") 2>&1
status=$?
set -e
case $status in
  0) echo "== corvelan ended with exit status 0: done" ;;
  255) echo "== corvelan ended with exit status 255: the failure report above says what and where" ;;
  *) echo "== corvelan ended with exit status $status" ;;
esac
echo

# The host names of the files are lower case when the run made them.
find_file() { find "$1" -maxdepth 1 -type f -iname "$2" | head -n 1; }
mail_in=$(find_file "$station/C/FBB" mail.in)
log_wri=$(find_file "$stats" log.wri)

if [ -n "$mail_in" ]; then
  title=$(sed -n '2{s/\r$//;p;q}' "$mail_in" | iconv -f CP437 -t UTF-8)
  number=$(sed 's/\r$//' "$stats/STATUS.BAT" | tail -n 1 | sed 's/.*\(..\)$/\1/')
  suffix=$(sed 's/\r$//' "$stats/STATUS.2SA" | tail -n 1)
  echo "== The title \"$title\":"
  echo "   $number is the report number, the last two characters of STATUS.BAT's last line;"
  echo "   $suffix is the report suffix, the last line of STATUS.2SA (shorter than 5 characters"
  echo "   and not \"#\"). Change the number in STATUS.BAT for every report."
  echo
fi

if [ -n "$log_wri" ]; then
  echo "== Who got a message, and why (LOG.T is kept as LOG.WRI)"
  sent=
  if [ -n "$mail_in" ]; then
    sent=$(sed -n 's/\r$//; s/^SP \(.*\)/\1/p' "$mail_in" | sed 's/ *$//' | paste -sd ' ')
  fi
  sed 's/\r$//' "$stats/STATUS.2SA" | awk -v sent=" $sent " -v logt="$log_wri" '
    function digits(s) { gsub(/ /, "", s); return s + 0 }
    { partner[NR] = $0 }
    END {
      while ((getline line < logt) > 0) { sub(/\r$/, "", line); logt_line[++lines] = line }
      for (i = 1; i <= NR; i++) {
        p = partner[i]
        last = (i == NR)
        if (p == "") { printf "   line %d of STATUS.2SA is empty: skipped\n", i; continue }
        at = 0
        for (l = 1; l <= lines && !at; l++) if (substr(logt_line[l], 3, length(p)) == p) at = l
        field = substr(p, 1, 8)
        got = index(sent, " " field " ") > 0
        suffix = last && p != "#" && length(p) < 5
        if (!at && suffix) {
          why = "the report suffix, as the last line; looked for as a partner too: not in LOG.T, no message"
        } else if (!at) {
          why = "not in LOG.T (no connection in the period): no message"
        } else {
          n = digits(substr(logt_line[at], 16, 5)) + digits(substr(logt_line[at], 40, 5))
          why = sprintf("line %d of LOG.T, %d message%s", at, n, n == 1 ? "" : "s")
          if (substr(logt_line[at], 3, length(p) + 1) != p && substr(logt_line[at], 3 + length(p), 1) != " ")
            why = why " (the line of " substr(logt_line[at], 3, 8) ": the name is compared from column 3 over its own length)"
          if (n > 0) why = why ": a row in the table"
          else why = why " (connected, nothing exchanged): no row in the table"
          if (got) why = why (n > 0 ? " and a message" : ", but a message: every partner found in LOG.T gets one")
          else if (substr(field "    ", 4, 1) == " ") why = why "; no message: a name of fewer than 4 characters gets none"
          else why = why "; no message"
          if (got && (length(field) > 6 || index(field, "-") > 0))
            why = why "; the BBS will refuse it (more than 6 characters)"
        }
        if (at && suffix) why = why "; also the report suffix, as the last line"
        printf "   %-8s %s\n", p, why
      }
    }'
  echo
fi

if [ -n "$mail_in" ]; then
  echo "== C:\\FBB\\MAIL.IN, which the BBS imports and then deletes (shown from code page 437, CR LF as line ends)"
  iconv -f CP437 -t UTF-8 "$mail_in" | tr -d '\r'
else
  echo "== No MAIL.IN reached C:\\FBB"
fi
echo
echo "== Left in C:\\FBB\\STATS"
ls -l "$stats"
exit "$status"
