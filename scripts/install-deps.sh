#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Telvarin need,
# but only those that are missing, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
  qt6-translations-l10n # Qt's own texts (buttons, file dialogs) in German
  qt6-httpserver-dev qt6-websockets-dev # the status page; Debian's HttpServer CMake files need WebSockets
  libcapi20-dev libssl-dev libsystemd-dev
  libsofia-sip-ua-dev sip-tester
  libbenchmark-dev
  socat
  ser2net # serial device servers (raw TCP, RFC 2217) for the network line's tests and the end-to-end tests
  openssl python3 ca-certificates # the SIP dialler's TLS far end and its certificates, the system CAs
  libfaketime # end-to-end tests run the program with its clocks sped up
  dbus-daemon # the restart adapter's test plays logind on a private bus
  file systemd lintian polkitd dbus # the Debian package: cpack, its checks, the polkit rule
  devscripts # hardening-check: the packaged programs carry the hardening flags
  chromium # the status page is tested in a real browser without a screen
  prometheus # promtool: the metrics' lint and the example alert rules' checks (the server stays unused)
)
case "${1:-}" in
  --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  # make screenshot: a virtual display, a window manager for the frame, and the tools that find
  # the window and save it
  --screenshot) packages+=(xvfb openbox xdotool imagemagick) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
