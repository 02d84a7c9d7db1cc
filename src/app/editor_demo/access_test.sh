#!/bin/sh
# editor-demo seen by an AT-SPI client: a private runtime folder and session bus, an X
# server, Qt's accessibility bridge always on, then the probe.
# usage: access_test.sh DEMO SAMPLE
set -eu
demo=$1 sample=$2 here=$(dirname "$0")
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  dbus-update-activation-environment DISPLAY XAUTHORITY
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
  "$0" "$1" & pid=$!
  /usr/bin/python3 "$2/access_probe.py"; status=$?
  kill $pid 2>/dev/null || true
  exit $status' "$demo" "$sample" "$here"
