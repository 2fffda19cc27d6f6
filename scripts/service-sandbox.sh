#!/usr/bin/env bash
# Runs build/telvarin-service under the sandbox of packaging/telvarin.service as systemd
# applies it: systemd is booted as PID 1 of a private PID and mount namespace (none of this
# machine's services start, its /run stays untouched), and the unit, with its paths pointed at a
# scratch program directory and its user at nobody, is started there. A record is sent over a
# pseudo-terminal line; the call must reach the protocol file. Then the unit is stopped. The
# SIP dialler l2 makes one call to a SIPp handset under the same sandbox, as the service's
# child would. The service's /dev/shm, where libcapi20 keeps its table, must be its own, and
# the service has no Qt GUI library loaded.
# Then the unit runs in a program directory that is not set up, with a serial device that its
# DeviceAllow list does not name: it must keep running, show "nicht eingerichtet: ..." as its
# status, and write an error line and a warning line with the drop-in (sd-daemon prefixes).
#
#   scripts/service-sandbox.sh           the unit as it is (Type=notify, the watchdog): the
#                                        program must report READY=1 and end within 5 s
#   scripts/service-sandbox.sh --simple  for a program without service mode: Type=simple,
#                                        no watchdog, build/telvarin started in window mode
#                                        (offscreen)
#
# Needs root, unshare, socat, sipp and a machine where systemd can run as PID 1 of a namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build
simple=0
case "${1:-}" in
  --simple) simple=1 ;;
  "") ;;
  *) sed -n '2,17p' "$0" >&2; exit 2 ;;
esac
[ "$(id -u)" = 0 ] || { echo "needs root" >&2; exit 2; }
for program in telvarin telvarin-service; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build first" >&2; exit 2; }
done

work=$(mktemp -d /var/lib/sandbox-telvarin.XXXXXX) # not under /tmp: PrivateTmp hides it
chmod 755 "$work"
state=$work/state
systemd_pid=
socat_pid=
handset_pid=
cleanup() {
  [ -n "$systemd_pid" ] && kill -s SIGRTMIN+4 "$systemd_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  [ -n "$handset_pid" ] && kill "$handset_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program directory: the demo's profile and settings, the automatic restart option on so
# that a window-mode program ends on SIGTERM without asking.
mkdir -p "$state/Protokolle" "$state/config/Telvarin"
cp "$build/telvarin" "$build/telvarin-service" "$build/l2" "$state/"
printf '5,1,,,,0,,,,0,,,30,10,0,1,10,1\r\n4,1,,,,0,,,,0,,,1,8,0,2,8,1\r\n"","12",,"X",15\r\n' \
  > "$state/demo.prf"
printf '#FALSE#,"","demo.prf",1,0,"8163",499,1,"",0,0\r\n"0",0,21,0,0,0,22,1\r\n' \
  > "$state/Telvarin.ini"
socat pty,raw,echo=0,link="$work/line-telvarin",group=dialout,perm=0660 \
      pty,raw,echo=0,link="$work/line-nursecall" &
socat_pid=$!
for _ in $(seq 50); do [ -e "$work/line-nursecall" ] && break; sleep 0.1; done
source scripts/sipp-handset.sh
start_handset "$work"
printf '[Schnittstellen]\nCom1=%s\n\n[Einstellungen]\nEinstellungen="9600,n,8,1"\n\n[SIP]\nServer=127.0.0.1:%s\n' \
  "$(readlink "$work/line-telvarin")" "$handset_port" > "$state/config/Telvarin/Telvarin.conf"
chown -R nobody:nogroup "$state"
chmod -R go-rwx "$state"

# A program directory with nothing but the program and a store that names a serial device of a
# driver the unit does not admit: a node of the experimental major 240, which no driver holds,
# open to everybody, so that only the device cgroup can refuse it.
bare=$work/bare
refused=$work/line-refused
mkdir -p "$bare/config/Telvarin"
cp "$build/telvarin" "$build/telvarin-service" "$bare/"
mknod -m 0666 "$refused" c 240 0 || { echo "FAIL: cannot make the device node $refused"; exit 1; }
printf '[Schnittstellen]\nCom1=%s\n' "$refused" > "$bare/config/Telvarin/Telvarin.conf"
chown -R nobody:nogroup "$bare"
chmod -R go-rwx "$bare"

# The unit under test: only paths, user, dependencies and (with --simple) the start type
# differ. Without its default dependencies it pulls in none of the machine's early-boot units
# (systemd-tmpfiles-setup would empty the /tmp that this namespace shares with the machine).
mkdir "$work/units"
sed -e "s#/usr/lib/telvarin/telvarin#$state/telvarin#; s#/var/lib/telvarin#$state#g" \
    -e 's#^User=telvarin#User=nobody#; s#^Group=telvarin#Group=nogroup#' \
    -e '/^StateDirectory/d; /^After=/d; /^Wants=/d' \
    -e 's#^\[Unit\]#[Unit]\nDefaultDependencies=no#' \
    packaging/telvarin.service > "$work/units/telvarin-sandbox.service"
sed -e "s#^ExecStart=.*#ExecStart=$state/l2 -22 -0123 -10#; s#^Type=.*#Type=oneshot#" \
    -e 's#^Restart=.*#Restart=no#; s#^WatchdogSec=.*#WatchdogSec=0#' \
    "$work/units/telvarin-sandbox.service" > "$work/units/telvarin-sandbox-l2.service"
sed -e "s#$state#$bare#g" "$work/units/telvarin-sandbox.service" \
  > "$work/units/telvarin-sandbox-bare.service"
if [ "$simple" = 1 ]; then
  sed -i -e 's#^Type=notify#Type=simple#; s#^WatchdogSec=.*#WatchdogSec=0#' \
    -e "s#^ExecStart=.*#ExecStart=$state/telvarin --dir $state#" \
    -e 's#^ExecStart=.*#&\nEnvironment=QT_QPA_PLATFORM=offscreen#' \
    "$work/units/telvarin-sandbox.service"
fi
printf '[Service]\nTimeoutStartSec=20\nStandardOutput=append:%s/service.log\nStandardError=inherit\n' \
  "$work" > "$work/units/diagnostics.conf"
sed "s#/service.log#/bare.log#" "$work/units/diagnostics.conf" > "$work/units/diagnostics-bare.conf"

# PID 1 of the namespace: a private /run, /tmp and /var/tmp, the early-boot targets masked so
# that nothing of the machine's start-up can run, a target that pulls in nothing, then systemd.
cat > "$work/boot" <<EOF
#!/bin/sh
set -e
mount --make-rprivate /
mount -t tmpfs -o mode=755 tmpfs /run
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=1777 tmpfs /var/tmp
mkdir -p /run/systemd/system/telvarin-sandbox.service.d \\
         /run/systemd/system/telvarin-sandbox-l2.service.d \\
         /run/systemd/system/telvarin-sandbox-bare.service.d /run/lock
chmod 1777 /run/lock
for unit in sysinit.target basic.target sockets.target network-online.target \\
            systemd-tmpfiles-setup.service systemd-journald.socket; do
  ln -s /dev/null /run/systemd/system/\$unit
done
printf '[Unit]\nDefaultDependencies=no\n' > /run/systemd/system/sandbox.target
cp "$work/units/telvarin-sandbox.service" "$work/units/telvarin-sandbox-l2.service" \\
   "$work/units/telvarin-sandbox-bare.service" /run/systemd/system/
cp "$work/units/diagnostics.conf" /run/systemd/system/telvarin-sandbox.service.d/
cp "$work/units/diagnostics.conf" /run/systemd/system/telvarin-sandbox-l2.service.d/
cp "$work/units/diagnostics-bare.conf" /run/systemd/system/telvarin-sandbox-bare.service.d/
exec env container=telvarin-sandbox /lib/systemd/systemd --unit=sandbox.target \
  --log-target=console --show-status=no >"$work/systemd.log" 2>&1
EOF
chmod +x "$work/boot"
unshare --pid --mount --fork --mount-proc --kill-child "$work/boot" &
for _ in $(seq 100); do
  systemd_pid=$(pgrep -f -- '--unit=sandbox.target' | head -n 1 || true)
  [ -n "$systemd_pid" ] && [ -S "/proc/$systemd_pid/root/run/systemd/private" ] && break
  sleep 0.1
done
[ -n "$systemd_pid" ] || { echo "FAIL: systemd did not come up"; exit 1; }
in_ns() { timeout 60 nsenter -t "$systemd_pid" -m -p "$@"; }
for _ in $(seq 100); do in_ns systemctl is-system-running >/dev/null 2>&1 && break; sleep 0.1; done

failed=0
fail() { echo "FAIL: $*"; failed=1; }

start=$(date +%s%N)
if in_ns systemctl start telvarin-sandbox.service; then
  echo "started in $(( ($(date +%s%N) - start) / 1000000 )) ms"
else
  fail "start"
fi
others=$(in_ns systemctl list-units --type=service --state=active --no-legend --plain \
         | awk '{ print $1 }' | grep -vx telvarin-sandbox.service || true)
[ -z "$others" ] || fail "other services started: $others"
cgroup=$(in_ns systemctl show -p ControlGroup --value telvarin-sandbox.service)
pid=
if [ -n "$cgroup" ]; then
  pid=$(cat "/sys/fs/cgroup/systemd$cgroup/cgroup.procs" "/sys/fs/cgroup$cgroup/cgroup.procs" \
        2>/dev/null | head -n 1 || true)
fi
if [ -n "$pid" ]; then
  grep -E '^(Uid|Groups|CapEff|NoNewPrivs|Seccomp|VmRSS):' "/proc/$pid/status" | tr -s '\t' ' '
else
  fail "no process of the unit"
fi

if [ -n "$pid" ] && [ "$simple" = 0 ]; then
  if gui=$(grep -oE '/[^ ]*libQt6(Gui|Widgets)[^ ]*' "/proc/$pid/maps" | sort -u | grep .); then
    fail "the service has Qt GUI libraries loaded: $gui"
  else
    echo "no Qt GUI library loaded"
  fi
fi

# libcapi20's machine-wide table: the service has a /dev/shm of its own, in which its
# libcapi20 made its table; a file of the machine's /dev/shm is not seen there.
if [ -n "$pid" ]; then
  probe=/dev/shm/telvarin-sandbox-probe.$$
  : > "$probe"
  [ ! -e "/proc/$pid/root$probe" ] || fail "the service sees the machine's /dev/shm"
  rm -f "$probe"
  if table=$(ls "/proc/$pid/root/dev/shm" | grep '^CAPI20_shared_memory'); then
    if [ "/proc/$pid/root/dev/shm/$table" -ef "/dev/shm/$table" ]; then
      fail "the service shares libcapi20's table with the machine"
    else
      echo "libcapi20's table in the service's own /dev/shm: $table"
    fi
  else
    fail "no libcapi20 table in the service's /dev/shm"
  fi
fi

protocol=$state/Protokolle/$(date +%m%Y).csv
"$build/sim/telvarin-nurse-call-sim" --device "$work/line-nursecall" \
  --record '12   101 Bad     Bett 1' --second-ack-ms 2000 >"$work/nurse-call.log" 2>&1 || true
for _ in $(seq 100); do grep -q 'Neuer Ruf' "$protocol" 2>/dev/null && break; sleep 0.1; done
if grep -q 'Neuer Ruf' "$protocol" 2>/dev/null; then
  echo "the call reached the protocol: $(grep 'Neuer Ruf' "$protocol" | tr -s ' ' | tr -d '\r')"
else
  fail "no new call in the protocol"
fi
if [ "$simple" = 0 ]; then
  echo "status page: $( (exec 3<>/dev/tcp/127.0.0.1/8731 \
    && printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 && head -n 1 <&3) 2>/dev/null \
    || echo 'not reachable')"
fi

start=$(date +%s%N)
in_ns systemctl stop telvarin-sandbox.service || fail "stop"
stop_ms=$(( ($(date +%s%N) - start) / 1000000 ))
result=$(in_ns systemctl show -p Result --value telvarin-sandbox.service)
status=$(in_ns systemctl show -p ExecMainStatus --value telvarin-sandbox.service)
echo "stopped in $stop_ms ms: result $result, exit status $status"
[ "$result" = success ] || fail "the unit ended with $result"
[ "$simple" = 1 ] || [ "$stop_ms" -le 5000 ] || fail "stop took more than 5 s"

rm -f "$state/disconnect.dat"
in_ns systemctl start telvarin-sandbox-l2.service || fail "the SIP dialler"
if grep -q '"Normal call clearing"' "$state/disconnect.dat" 2>/dev/null; then
  echo "the SIP dialler's call was answered: $(tr -d '\r' < "$state/disconnect.dat")"
else
  fail "the SIP dialler left: $(cat "$state/disconnect.dat" 2>/dev/null || echo nothing)"
fi

# Not set up, and a device outside the DeviceAllow list: the unit runs on and says both. The
# status is sent before READY=1, so the start has it.
if [ "$simple" = 0 ]; then
  in_ns systemctl start telvarin-sandbox-bare.service || fail "start without settings"
  bare_status=$(in_ns systemctl show -p StatusText --value telvarin-sandbox-bare.service)
  echo "status without settings: $bare_status"
  [[ $bare_status == "nicht eingerichtet: $bare/Telvarin.ini fehlt, kein Profil gewählt" ]] \
    || fail "no \"nicht eingerichtet\" status"
  sleep 3 # it does not end after its start
  in_ns systemctl is-active --quiet telvarin-sandbox-bare.service \
    || fail "the service without settings did not keep running"
  grep -q "^<3>nicht eingerichtet: $bare/Telvarin.ini fehlt" "$work/bare.log" 2>/dev/null \
    || fail "no error line \"nicht eingerichtet\""
  refusal=$(grep -F "<4>Meldung: COM1 ($refused) kann nicht geöffnet werden: " "$work/bare.log" \
            2>/dev/null || true)
  echo "the refused device: $refusal"
  [[ $refusal == *"nicht in der DeviceAllow-Liste"*"[Service] / DeviceAllow=$refused rw"* ]] \
    || fail "no warning with the DeviceAllow drop-in"
  in_ns systemctl stop telvarin-sandbox-bare.service || fail "stop without settings"
fi

if [ "$failed" = 1 ]; then
  echo "--- program output"; cat "$work/service.log" 2>/dev/null || true
  echo "--- program output without settings"; cat "$work/bare.log" 2>/dev/null || true
  exit 1
fi
echo "passed"
