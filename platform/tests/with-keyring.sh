#!/bin/sh
# with-keyring.sh [--no-keyring] PROGRAM [ARG...]
#
# Runs PROGRAM on a private session bus with an unlocked gnome-keyring of its
# own, in a throw-away home, so the user's keyring and config are never
# touched. Works as root with no display and no stdin. --no-keyring leaves
# the bus without a Secret Service.
set -eu

keyring=yes
if [ "${1:-}" = --no-keyring ]; then
    keyring=no
    shift
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/vantor-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$home/run"

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
# Tells the tests that this bus and keyring are theirs to change.
export VANTOR_TEST_PRIVATE_BUS=1 WITH_KEYRING="$keyring"

status=0
dbus-run-session -- sh -c '
    if [ "$WITH_KEYRING" = no ]; then
        unset WITH_KEYRING
        exec "$@"
    fi
    unset WITH_KEYRING
    # --unlock creates the login keyring (the default collection) with this
    # password and leaves it unlocked; no prompter is needed.
    printf keyring-password | gnome-keyring-daemon --unlock --components=secrets \
        >/dev/null 2>"$HOME/keyring.log" || true
    # The daemon takes its bus name a moment after --unlock returns.
    if ! gdbus wait --session --timeout 10 org.freedesktop.secrets; then
        echo "with-keyring.sh: gnome-keyring did not start:" >&2
        cat "$HOME/keyring.log" >&2
        exit 1
    fi
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
        sed -n "s/.*uint32 \([0-9]*\).*/\1/p")
    status=0
    "$@" || status=$?
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    exit $status
' with-keyring "$@" </dev/null || status=$?
exit $status
