#!/usr/bin/env bash
# Checks of the Debian package, run by CTest:
#   check_package.sh unit BUILD_DIR  the service unit of a staged installation: systemd-analyze
#                                    verify says nothing, and its exposure is 4.0 or less
#   check_package.sh deb BUILD_DIR   cpack builds the package: its files, a service program
#                                    without Qt GUI libraries, its dependencies, no lintian
#                                    error and no hardening tag (lintian where installed),
#                                    hardening-check passes every program in it
#   check_package.sh polkit BUILD_DIR  the polkit rule in the real polkitd, on a private system
#                                    bus in a mount namespace of its own (needs root)
# Exit status 77 means the tool the check needs is not installed (CTest counts it skipped).
set -euo pipefail

what=$1
build=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

need() {
  command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed"; exit 77; }
}

stage() {
  DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >/dev/null
}

check_unit() {
  need systemd-analyze
  stage
  local unit=$tmp/root/lib/systemd/system/telvarin.service
  # The unit names the installed program: verify a copy that names the staged one.
  mkdir "$tmp/unit"
  sed "s#/usr/lib/telvarin/#$tmp/root/usr/lib/telvarin/#g" "$unit" > "$tmp/unit/telvarin.service"
  local man=--man=no
  command -v man >/dev/null && man=--man=yes
  local out
  out=$(MANPATH="$tmp/root/usr/share/man:" systemd-analyze verify "$man" \
        "$tmp/unit/telvarin.service" 2>&1) || { echo "$out"; echo "FAIL: verify"; exit 1; }
  # verify exits 0 on unknown keys and malformed values: any word from it is a fault.
  [ -z "$out" ] || { echo "$out"; echo "FAIL: verify complains"; exit 1; }
  echo "verify: no complaint"

  # The threshold is the exposure times ten.
  if ! out=$(systemd-analyze security --offline=yes --threshold=40 "$unit" 2>&1); then
    echo "$out" | grep -F '✗' || true
    echo "$out" | tail -n 1
    echo "FAIL: exposure above 4.0"
    exit 1
  fi
  echo "$out" | tail -n 1
}

check_deb() {
  # Whether the build's programs carry Debian's hardening flags (as CMake says; yes when run
  # by hand).
  local hardened=${TELVARIN_HARDENED:-1}
  need dpkg-deb
  need dpkg-shlibdeps
  (cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) \
    || { cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1; }
  local debs=("$tmp"/out/telvarin_*.deb)
  [ -f "${debs[0]}" ] || { echo "FAIL: no package"; exit 1; }
  local deb=${debs[0]}
  echo "package: $(basename "$deb")"

  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#; s#/$##' | sort > "$tmp/files"
  local missing=0
  for path in \
      /usr/lib/telvarin/telvarin /usr/lib/telvarin/telvarin-service /usr/lib/telvarin/l2 \
      /usr/lib/telvarin/l2-stand-in \
      /usr/lib/telvarin/telvarin-nurse-call-sim /usr/lib/telvarin/telvarin-capi-sim \
      /usr/bin/telvarin /lib/systemd/system/telvarin.service /lib/modules-load.d/telvarin.conf \
      /usr/share/polkit-1/rules.d/50-telvarin.rules /usr/share/man/man1/telvarin.1.gz \
      /usr/share/doc/telvarin/copyright /usr/share/doc/telvarin/changelog.gz \
      /usr/share/doc/telvarin/examples/Telvarin.ini /usr/share/doc/telvarin/examples/anlage.prf \
      /usr/share/doc/telvarin/examples/Zeichen_Zahl.ini \
      /usr/share/doc/telvarin/examples/Telvarin.conf \
      /usr/share/doc/telvarin/examples/capi20.conf \
      /usr/share/doc/telvarin/examples/telvarin-alerts.yml /etc/xdg/Telvarin/Telvarin.conf; do
    grep -qx "$path" "$tmp/files" || { echo "missing: $path"; missing=1; }
  done
  [ "$missing" = 0 ] || { echo "FAIL: files missing from the package"; exit 1; }
  # The stand-in dialler never goes where the program looks for l2.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/telvarin/l2 > "$tmp/l2"
  if grep -q 'l2_sim.conf' "$tmp/l2"; then
    echo "FAIL: /usr/lib/telvarin/l2 is the stand-in dialler"; exit 1
  fi
  # The service program needs no Qt GUI library.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/telvarin/telvarin-service > "$tmp/service"
  if readelf -d "$tmp/service" | grep -E 'NEEDED.*libQt6(Gui|Widgets)'; then
    echo "FAIL: /usr/lib/telvarin/telvarin-service needs a Qt GUI library"; exit 1
  fi

  mkdir "$tmp/control"
  dpkg-deb -e "$deb" "$tmp/control"
  # The login's factory values: a conffile, never readable by all (the postinst gives it to
  # the group telvarin).
  grep -qx /etc/xdg/Telvarin/Telvarin.conf "$tmp/control/conffiles" \
    || { echo "FAIL: /etc/xdg/Telvarin/Telvarin.conf is no conffile"; exit 1; }
  local mode
  mode=$(dpkg-deb -c "$deb" | awk '$6 == "./etc/xdg/Telvarin/Telvarin.conf" { print $1 }')
  [ "$mode" = -rw-r----- ] || { echo "FAIL: /etc/xdg/Telvarin/Telvarin.conf has mode $mode"; exit 1; }
  for script in postinst prerm postrm; do
    [ -x "$tmp/control/$script" ] || { echo "FAIL: no $script"; exit 1; }
    sh -n "$tmp/control/$script"
  done
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for dep in adduser libcapi20-3 libqt6core6 libqt6serialport6 libsofia-sip-ua0 qt6-translations-l10n; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || { echo "FAIL: Depends lacks $dep: $depends"; exit 1; }
  done
  echo "Depends: $depends"

  if command -v lintian >/dev/null; then
    lintian --fail-on error --display-info "$deb" > "$tmp/lintian" 2>&1 \
      || { cat "$tmp/lintian"; echo "FAIL: lintian reports errors"; exit 1; }
    cat "$tmp/lintian"
    if [ "$hardened" = 1 ] && grep -E '^[EWIPX]: [^ ]+: hardening-' "$tmp/lintian" >/dev/null; then
      echo "FAIL: lintian finds programs without the hardening flags"; exit 1
    fi
    echo "lintian: no errors$([ "$hardened" = 1 ] && echo ", no hardening tag")"
  else
    echo "lintian is not installed: not run"
  fi

  # Every packaged program with the hardening flags: position-independent, stack protector,
  # read-only relocations bound at load time. Fortified functions only show in a program that
  # calls one with a size the compiler can check, which the gateway's own programs do (the
  # stand-in dialler does not); that every source was compiled with them, the build's compile
  # commands say.
  if [ "$hardened" != 1 ]; then
    echo "a build without the hardening flags (sanitizers, fuzzing, Debug): hardening not checked"
  elif command -v hardening-check >/dev/null; then
    mkdir "$tmp/unpacked"
    dpkg-deb -x "$deb" "$tmp/unpacked"
    local programs=0 weak=0
    while IFS= read -r -d '' program; do
      file -b "$program" | grep -q '^ELF' || continue
      programs=$((programs + 1))
      hardening-check --nocfprotection --nofortify "$program" || weak=1
    done < <(find "$tmp/unpacked" -type f -perm -u+x -print0)
    [ "$programs" -gt 0 ] || { echo "FAIL: no program in the package"; exit 1; }
    for program in telvarin l2; do
      hardening-check --quiet --nopie --nostackprotector --norelro --nobindnow --nocfprotection \
        "$tmp/unpacked/usr/lib/telvarin/$program" || weak=1
    done
    [ "$weak" = 0 ] || { echo "FAIL: hardening-check"; exit 1; }
    echo "hardening-check: $programs programs pass"
  else
    echo "hardening-check is not installed (Debian package devscripts): not run"
  fi
  if [ "$hardened" = 1 ] \
    && grep '"command"' "$build/compile_commands.json" | grep -qv -- '-D_FORTIFY_SOURCE=2'; then
    echo "FAIL: sources compiled without -D_FORTIFY_SOURCE=2"; exit 1
  fi
}

check_polkit() {
  [ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 77; }
  need unshare
  need dbus-daemon
  need pkcheck
  [ -x /usr/lib/polkit-1/polkitd ] || { echo "SKIP: polkitd is not installed"; exit 77; }
  getent passwd polkitd >/dev/null || { echo "SKIP: no user polkitd"; exit 77; }
  stage
  mkdir "$tmp/rules" "$tmp/local-rules"
  cp "$tmp/root/usr/share/polkit-1/rules.d/50-telvarin.rules" "$tmp/rules/"
  cp /usr/share/polkit-1/rules.d/50-default.rules "$tmp/rules/" 2>/dev/null || true
  # The user telvarin of an installed package, or one that exists in the namespace alone.
  cp /etc/passwd "$tmp/passwd"
  cp /etc/group "$tmp/group"
  if ! getent passwd telvarin >/dev/null; then
    echo "telvarin:x:64990:64990::/nonexistent:/usr/sbin/nologin" >> "$tmp/passwd"
    echo "telvarin:x:64990:" >> "$tmp/group"
  fi
  unshare --mount --fork bash -s "$tmp" < "${BASH_SOURCE[0]%/*}/polkit_rule.sh"
}

case $what in
  unit) check_unit ;;
  deb) check_deb ;;
  polkit) check_polkit ;;
  *) echo "usage: $0 unit|deb|polkit BUILD_DIR" >&2; exit 2 ;;
esac
