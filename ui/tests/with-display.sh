#!/bin/sh
# with-display.sh PROGRAM [ARG...]
#
# Runs PROGRAM on a virtual X display of its own (xvfb-run) and a private
# session bus, in a throw-away home, so that the user's desktop, autostart
# entries and web data are never touched.
set -eu

home=$(mktemp -d "${TMPDIR:-/tmp}/vantor-display-XXXXXX")
# A web process that outlives the program may still be writing its caches;
# a home left behind must not turn a passing run into a failure.
cleanup() {
    rm -rf "$home" 2>/dev/null || { sleep 1; rm -rf "$home" 2>/dev/null; } || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 0700 "$home/run"
mkdir -p "$home/config" "$home/data" "$home/cache"

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

# The server never resets when its last client leaves (a client that came
# then could be refused), and the program starts once a client is taken.
# xvfb-run picks a free display number by its lock files, which two runs
# that start together may both pick: the one whose display takes no client
# (before the program ran) tries again on a number picked afresh. That is
# told by a mark, not by the status: where the server has gone, xvfb-run's
# own clean-up fails on it and turns the status into 1.
no_client="$home/no-client"
export VANTOR_NO_CLIENT_MARK="$no_client"
for attempt in 1 2 3; do
    status=0
    rm -f "$no_client"
    xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" sh -c '
        tries=0
        until xdotool getdisplaygeometry >/dev/null 2>&1; do
            tries=$((tries + 1))
            if [ "$tries" -gt 300 ]; then
                echo "with-display.sh: the virtual display takes no client" >&2
                : >"$VANTOR_NO_CLIENT_MARK"
                exit 75
            fi
            sleep 0.1
        done
        unset VANTOR_NO_CLIENT_MARK
        exec dbus-run-session -- "$@"' with-display.sh "$@" </dev/null || status=$?
    [ -e "$no_client" ] || break
done
exit $status
