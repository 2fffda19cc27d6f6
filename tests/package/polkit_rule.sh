# Runs inside a mount namespace of its own (check_package.sh polkit): a private system bus and
# polkitd with the package's rule alone, then asks polkit what the user telvarin and another
# user may do without interaction.
set -euo pipefail
tmp=$1

mount --make-rprivate /
mount -t tmpfs tmpfs /run/dbus 2>/dev/null || { mkdir -p /run/dbus && mount -t tmpfs tmpfs /run/dbus; }
mount --bind "$tmp/rules" /usr/share/polkit-1/rules.d
mount --bind "$tmp/local-rules" /etc/polkit-1/rules.d
mount --bind "$tmp/passwd" /etc/passwd
mount --bind "$tmp/group" /etc/group

dbus-daemon --system --fork --print-pid > "$tmp/dbus.pid"
/usr/lib/polkit-1/polkitd --no-debug > "$tmp/polkitd.log" 2>&1 &
polkitd=$!
trap 'kill "$polkitd" "$(cat "$tmp/dbus.pid")" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null \
    | grep -q 'boolean true' && break
  sleep 0.1
done

# user, action, expected: 0 allowed, otherwise not allowed without interaction
failed=0
while read -r user action expected; do
  result=0
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    sh -c 'exec pkcheck --action-id "$1" --process $$' sh "$action" >/dev/null 2>&1 || result=$?
  verdict=denied
  [ "$result" = 0 ] && verdict=allowed
  if { [ "$expected" = allowed ] && [ "$result" != 0 ]; } \
      || { [ "$expected" = denied ] && [ "$result" = 0 ]; }; then
    echo "FAIL: $user $action: $verdict (pkcheck $result), expected $expected"
    failed=1
  else
    echo "$user $action: $verdict"
  fi
done <<'TABLE'
telvarin org.freedesktop.login1.reboot allowed
telvarin org.freedesktop.login1.reboot-multiple-sessions allowed
telvarin org.freedesktop.login1.reboot-ignore-inhibit denied
telvarin org.freedesktop.login1.power-off denied
telvarin org.freedesktop.login1.suspend denied
telvarin org.freedesktop.systemd1.manage-units denied
nobody org.freedesktop.login1.reboot denied
nobody org.freedesktop.login1.reboot-multiple-sessions denied
TABLE
if grep -qi 'error' "$tmp/polkitd.log"; then
  cat "$tmp/polkitd.log"
  echo "FAIL: polkitd reports an error"
  failed=1
fi
exit "$failed"
