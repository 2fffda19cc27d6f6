# The parts of a demonstration installation, sourced by demo.sh and screenshot.sh: Telvarin in
# a program directory of its own with a profile and settings, the CAPI controller simulator for
# line 1, and a pseudo-terminal line for the nurse-call sender. Everything runs on 127.0.0.1.
# The caller sets build (the build folder) and demo (the installation's folder). The processes
# started here and those the caller adds to the array pids end with the caller's shell.

pids=()
demo_running() {
  local pid
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
demo_cleanup() {
  local pid _
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The program takes SIGTERM for a system shutdown (in its window it may ask whether to end;
  # as a service it ends at once). It gets two seconds, like everything else here, and is
  # killed after them.
  for _ in $(seq 20); do
    demo_running || break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap demo_cleanup EXIT INT TERM

# The program and its files: recognition "12" at 1, room at 5 (4 characters), cost centre
# at 10; rooms 1 to 499; MSN 21 on line 1, MSN 22 on line 2; second ACK on. As on a fresh
# installation, Telvarin.ini holds no password: the factory password of the settings store
# (demo_start_line) is in force.
demo_install() {
  rm -rf "$demo"
  mkdir -p "$demo/program/Protokolle" "$demo/config/Telvarin" "$demo/home"
  cp "$build/telvarin" "$build/telvarin-service" "$demo/program/"
  printf '5,1,,,,0,,,,0,,,30,10,0,1,10,1\r\n4,1,,,,0,,,,0,,,1,8,0,2,8,1\r\n"","12",,"X",15\r\n' \
    > "$demo/program/demo.prf"
  printf '#FALSE#,"","demo.prf",0,0,"",499,1,"",0,0\r\n"0",0,21,0,0,0,22,1\r\n' \
    > "$demo/program/Telvarin.ini"
}

# Line 1's controller, answering the n-th call by the n-th script (the last one repeats).
demo_start_capi() {
  local calls=() call
  for call in "$@"; do calls+=(--call "$call"); done
  "$build/sim/capi/telvarin-capi-sim" --port 0 --applid 77 "${calls[@]}" > "$demo/capi-sim.log" &
  pids+=($!)
  for _ in $(seq 100); do grep -q 'listening port=' "$demo/capi-sim.log" 2>/dev/null && break; sleep 0.1; done
  local port
  port=$(grep -o 'listening port=[0-9]*' "$demo/capi-sim.log" | cut -d= -f2)
  printf 'REMOTE fritzbox 127.0.0.1 %s\nTRACELEVEL 0\n' "$port" > "$demo/home/.capi20rc"
}

# The serial line: $demo/line-telvarin is the program's port 1, $demo/line-nursecall the
# nurse-call side. The settings store also holds the login's factory values (password 8163,
# service code 5937, display code 7395), which the package installs system-wide. Further
# settings-store lines (sections included) may be given.
demo_start_line() {
  socat pty,raw,echo=0,link="$demo/line-telvarin" pty,raw,echo=0,link="$demo/line-nursecall" &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$demo/line-nursecall" ] && break; sleep 0.1; done
  printf '[Schnittstellen]\nCom1="%s"\n\n[Einstellungen]\nEinstellungen="9600,n,8,1"\n\n' \
    "$demo/line-telvarin" > "$demo/config/Telvarin/Telvarin.conf"
  printf '[Anmeldung]\nWerkskennwort=8163\nServicecode=5937\nAnzeigecode=7395\n%s\n' \
    "${1:-}" >> "$demo/config/Telvarin/Telvarin.conf"
  chmod 600 "$demo/config/Telvarin/Telvarin.conf"
}

# Starts Telvarin on the Qt platform given (the display's own when empty), with the program's
# further arguments after it.
demo_start_program() {
  local platform=$1
  shift
  (cd "$demo/program" && QT_QPA_PLATFORM=$platform XDG_CONFIG_HOME="$demo/config" \
     XDG_CONFIG_DIRS="$demo/system-config" HOME="$demo/home" \
     exec ./telvarin "$@" > "$demo/telvarin.log" 2>&1) &
  pids+=($!)
}

# One record from the nurse-call system, to the end of its exchange.
demo_send() {
  "$build/sim/telvarin-nurse-call-sim" --device "$demo/line-nursecall" --record "$1" \
    --second-ack-ms 2000 >> "$demo/nurse-call.log" || true
}
