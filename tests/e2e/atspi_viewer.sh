#!/bin/bash
# Runs atspi_viewer.py in a D-Bus session of its own under a virtual X server.
# Usage: atspi_viewer.sh <hostide>
set -euo pipefail
here=$(dirname "$0")
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
exec dbus-run-session -- xvfb-run -a /usr/bin/python3 "$here/atspi_viewer.py" "$1"
