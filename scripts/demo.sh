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

rm -rf "$demo"
mkdir -p "$demo/program/Protokolle" "$demo/config/Telvarin" "$demo/home"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The program and its files: recognition "12" at 1, room at 5 (4 characters), cost centre
# at 10; rooms 1 to 499; MSN 21 on line 1, MSN 22 on line 2; second ACK on.
cp "$build/telvarin" "$demo/program/"
printf '5,1,,,,0,,,,0,,,30,10,0,1,10,1\r\n4,1,,,,0,,,,0,,,1,8,0,2,8,1\r\n"","12",,"X",15\r\n' \
  > "$demo/program/demo.prf"
printf '#FALSE#,"","demo.prf",0,0,"8163",499,1,"",0,0\r\n"0",0,21,0,0,0,22,1\r\n' \
  > "$demo/program/Telvarin.ini"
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
"$build/sim/capi/telvarin-capi-sim" --port 0 --applid 77 \
  --call 'conf=0,info,active@1500,disconnect=0x3490@4000' \
  --call 'conf=0,disconnect=none' \
  --call 'conf=0,active@1000,disconnect=0x3490@3000' > "$demo/capi-sim.log" &
pids+=($!)
for _ in $(seq 100); do grep -q 'listening port=' "$demo/capi-sim.log" 2>/dev/null && break; sleep 0.1; done
port=$(grep -o 'listening port=[0-9]*' "$demo/capi-sim.log" | cut -d= -f2)
printf 'REMOTE fritzbox 127.0.0.1 %s\nTRACELEVEL 0\n' "$port" > "$demo/home/.capi20rc"

socat pty,raw,echo=0,link="$demo/line-telvarin" pty,raw,echo=0,link="$demo/line-nursecall" &
pids+=($!)
for _ in $(seq 100); do [ -e "$demo/line-nursecall" ] && break; sleep 0.1; done
printf '[Schnittstellen]\nCom1="%s"\n\n[Einstellungen]\nEinstellungen="9600,n,8,1"\n%s\n' \
  "$demo/line-telvarin" "$sip_section" > "$demo/config/Telvarin/Telvarin.conf"
chmod 600 "$demo/config/Telvarin/Telvarin.conf"

platform=${QT_QPA_PLATFORM:-}
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && platform=offscreen
(cd "$demo/program" && QT_QPA_PLATFORM=$platform XDG_CONFIG_HOME="$demo/config" \
   HOME="$demo/home" exec ./telvarin > "$demo/telvarin.log" 2>&1) &
pids+=($!)
sleep 3

echo "Telvarin runs in $demo/program (login password 8163). Protocol file:"
protocol="$demo/program/Protokolle/$(date +%m%Y).csv"
touch "$protocol"
tail -n +1 -f "$protocol" &
pids+=($!)

# A handful of calls from the nurse-call system, a few seconds apart.
for record in '12   101 Bad     Bett 1' '12   102 Zimmer  Bett 2' '12   103 Flur    Bett 1' \
              '12   104 Bad     Bett 2' '12   105 Zimmer  Bett 1'; do
  "$build/sim/telvarin-nurse-call-sim" --device "$demo/line-nursecall" --record "$record" \
    --second-ack-ms 2000 >> "$demo/nurse-call.log" || true
  sleep 4
done
echo "All calls sent; the unanswered one is repeated after 46 idle seconds. Ctrl-C ends the demo."
wait
