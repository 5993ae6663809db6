#!/bin/bash
# Runs atspi_viewer.py (or the script named) in a D-Bus session of its own under a virtual X
# server.
# Usage: atspi_viewer.sh <hostide> [script, atspi_viewer.py by default]
set -euo pipefail
here=$(dirname "$0")
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
# The X server first: the session's accessibility registry, started inside it, then has the
# display it types keys on.
exec xvfb-run -a dbus-run-session -- /usr/bin/python3 "$here/${2:-atspi_viewer.py}" "$1"
