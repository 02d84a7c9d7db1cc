#!/bin/sh
# One real input method: ibus with its pinyin engine, under Xvfb in a private D-Bus
# session; xdotool types "ni" and a space, and the probe's field must end up holding "你".
# Usage: run.sh <ibus_probe program>
set -u
probe=$1
W=$(mktemp -d)
chmod 700 "$W"
export XDG_RUNTIME_DIR="$W/rt" XDG_CONFIG_HOME="$W/cfg" XDG_CACHE_HOME="$W/cache" XDG_DATA_HOME="$W/data"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
export PROBE="$probe" READY="$W/ready"
dbus-run-session -- xvfb-run -a sh -c '
  dbus-update-activation-environment DISPLAY XAUTHORITY
  ibus-daemon --panel=disable --emoji-extension=disable --replace &
  daemon=$!
  n=0
  until ibus address 2>/dev/null | grep -q "^unix:"; do   # "(null)" until it is up
    sleep 0.1; n=$((n + 1))
    if [ $n -gt 300 ]; then echo "ibus-daemon did not start"; kill $daemon; exit 1; fi
  done
  QT_QPA_PLATFORM=xcb QT_IM_MODULE=ibus "$PROBE" "$READY" &
  probe=$!
  n=0
  until [ -e "$READY" ]; do
    sleep 0.1; n=$((n + 1))
    if [ $n -gt 300 ]; then echo "the probe never had the focus"; kill $probe $daemon; exit 1; fi
  done
  ibus engine libpinyin || true   # exits 1 although it switches
  echo "engine: $(ibus engine)"
  sleep 1                         # Qt connects to ibus shortly after its start
  xdotool mousemove 100 40
  xdotool type --delay 100 ni
  xdotool key space
  wait $probe
  rc=$?
  kill $daemon 2>/dev/null
  exit $rc'
rc=$?
rm -rf "$W"
exit $rc
