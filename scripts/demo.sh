#!/usr/bin/env bash
# A newcomer's tour: Telvarin in a demo program directory, fed by the nurse-call sender on a
# pseudo-terminal line, dialling out to the CAPI controller simulator (line 1) and the
# stand-in dialler l2 (line 2), with the protocol file followed on this terminal.
# With SIP=1 (make demo SIP=1), line 2 is the SIP dialler build/l2 ringing a SIPp handset
# that answers every call and hangs up after a moment.
# Everything runs on this machine (127.0.0.1); Ctrl-C ends the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build
demo=$build/demo

source scripts/demo-setup.sh
demo_install

sip_section=
if [ "${SIP:-0}" = 1 ]; then
  # Line 2 over SIP: a SIPp handset answers every call.
  cp "$build/l2" "$demo/program/"
  source scripts/sipp-handset.sh
  start_handset "$demo"
  pids+=("$handset_pid")
  sip_section=$(printf '\n[SIP]\nServer=127.0.0.1:%s\n' "$handset_port")
else
  # Line 2's stand-in: busy once, then taken after three seconds.
  cp "$build/sim/l2/l2" "$demo/program/"
  printf 'delay_ms=3000\nreason=User busy|Normal call clearing\n' > "$demo/program/l2_sim.conf"
fi

# Line 1's controller: the first call is taken after ringing, the second rings unanswered
# until the program gives up the attempt, the rest are taken.
demo_start_capi 'conf=0,info,active@1500,disconnect=0x3490@4000' 'conf=0,disconnect=none' \
  'conf=0,active@1000,disconnect=0x3490@3000'
demo_start_line "$sip_section"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  demo_start_program "${QT_QPA_PLATFORM:-}"
  mode="its window (login password 8163)"
else
  # Without a display it runs as a service does: no window, its prompts in telvarin.log.
  demo_start_program "" --service
  mode="service mode"
fi
sleep 3

echo "Telvarin runs in $demo/program in $mode. Protocol file:"
protocol="$demo/program/Protokolle/$(date +%m%Y).csv"
touch "$protocol"
tail -n +1 -f "$protocol" &
pids+=($!)

# A handful of calls from the nurse-call system, a few seconds apart.
for record in '12   101 Bad     Bett 1' '12   102 Zimmer  Bett 2' '12   103 Flur    Bett 1' \
              '12   104 Bad     Bett 2' '12   105 Zimmer  Bett 1'; do
  demo_send "$record"
  sleep 4
done
echo "All calls sent; the unanswered one is repeated after 46 idle seconds. Ctrl-C ends the demo."
wait
