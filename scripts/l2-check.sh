#!/usr/bin/env bash
# Checks of the SIP dialler build/l2 against a SIPp handset on 127.0.0.1, many calls in a row.
#
#   scripts/l2-check.sh leaks [calls]    every call under valgrind: no leak, no memory error
#                                        (default 100 calls)
#   scripts/l2-check.sh figures [calls]  size of build/l2 and the time from its start to its
#                                        INVITE on the wire (default 20 calls)
#
# The handset of scripts/sipp-handset.sh answers every call; every call must leave "Normal call
# clearing". Needs sipp (sip-tester) and, for leaks, valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
l2=$top/build/l2
mode=${1:-}
case "$mode" in
  leaks) calls=${2:-100} ;;
  figures) calls=${2:-20} ;;
  *) sed -n '2,10p' "$0" >&2; exit 2 ;;
esac
[ -x "$l2" ] || { echo "no $l2: build first" >&2; exit 2; }
if [ "$mode" = leaks ]; then
  command -v valgrind > /dev/null || { echo "valgrind is missing: apt-get install valgrind" >&2; exit 2; }
fi

work=$(mktemp -d)
sipp_pid=
cleanup() {
  [ -n "$sipp_pid" ] && kill "$sipp_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/config/Telvarin" "$work/program"
source scripts/sipp-handset.sh
start_handset "$work" -m "$calls"
sipp_pid=$handset_pid
printf '[SIP]\nServer=127.0.0.1:%s\n' "$handset_port" > "$work/config/Telvarin/Telvarin.conf"
chmod 600 "$work/config/Telvarin/Telvarin.conf"

failed=0
starts=()
for call in $(seq "$calls"); do
  rm -f "$work/program/disconnect.dat"
  if [ "$mode" = leaks ]; then
    (cd "$work/program" && XDG_CONFIG_HOME="$work/config" valgrind -q --leak-check=full \
       --errors-for-leak-kinds=definite,indirect --error-exitcode=3 \
       --log-file="$work/valgrind-$call.log" "$l2" -22 -0123 -15 2> "$work/l2-$call.err") \
      || { echo "call $call: valgrind or l2 failed (exit $?), see below" >&2; cat "$work/valgrind-$call.log" >&2; failed=1; }
  else
    starts+=("$EPOCHREALTIME")
    (cd "$work/program" && XDG_CONFIG_HOME="$work/config" exec "$l2" -22 -0123 -15 2> /dev/null)
  fi
  reason=$(cat "$work/program/disconnect.dat" 2> /dev/null || true)
  if [ "$reason" != $'"Normal call clearing"\r' ]; then
    echo "call $call ended with: ${reason:-nothing}" >&2
    failed=1
  fi
done
wait "$sipp_pid" || { echo "sipp saw another flow than expected:" >&2; tail -20 "$work/sip-errors.log" >&2; failed=1; }
sipp_pid=

if [ "$mode" = leaks ]; then
  echo "$calls calls under valgrind: $([ $failed = 0 ] && echo 'no leak, no memory error' || echo 'FAILED')"
  grep -h "ERROR SUMMARY\|definitely lost\|indirectly lost" "$work"/valgrind-*.log | sort | uniq -c || true
else
  size=$(stat -c %s "$l2")
  stripped=$(strip -o "$work/l2-stripped" "$l2" && stat -c %s "$work/l2-stripped")
  echo "build/l2: $size bytes ($stripped stripped)"
  # The first INVITE of each call in sipp's message log, its time stamp the line before it.
  mapfile -t invites < <(awk '/^-+ [0-9-]+ [0-9:.]+$/ { stamp = $2 " " $3 }
                             /^INVITE / { print stamp }' "$work/sip-messages.log" |
                         while read -r stamp; do date -d "$stamp" +%s.%N; done)
  for i in "${!starts[@]}"; do
    awk -v a="${starts[$i]}" -v b="${invites[$i]:-0}" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
  done | sort -n | awk '{ v[NR] = $1 } END {
    printf "start of l2 to its INVITE on the wire over %d calls: min %.1f ms, median %.1f ms, max %.1f ms\n",
      NR, v[1], v[int((NR + 1) / 2)], v[NR] }'
fi
exit $failed
