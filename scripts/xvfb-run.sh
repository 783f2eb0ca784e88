#!/usr/bin/env bash
# Runs COMMAND with DISPLAY set to a private Xvfb server and returns its exit code.
# XVFB_SCREEN sets the screen's size and depth (default 1280x1024x24): tests that show
# an editor at three times its size need a larger one.
#
# Without a window manager JUCE 7 fails with BadAtom as soon as it opens a window: it looks
# up atoms such as WM_PROTOCOLS, WM_STATE and _NET_WM_STATE with only_if_exists, gets None
# back on a bare server and then uses None as a property name. A window manager normally
# creates those atoms; here they are interned before COMMAND starts. Atoms live as long as
# the server, and -noreset keeps the server from resetting (and forgetting them) when the
# last client disconnects.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi

for tool in Xvfb xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "xvfb-run.sh: $tool is not installed" >&2
        exit 127
    fi
done

workdir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run.XXXXXX") || exit 1
xvfb_pid=""

cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Display numbers from 99 up: JUCE falls back on :0 when DISPLAY is unset, even in processes
# that never open a window, so a private server on :0 would be joined by unrelated processes,
# which then die when it stops. The server's own lock file decides which number is free; with
# -displayfd the server reports on our pipe once it accepts connections, so a server that
# another run started on the same number is never mistaken for ours.
start_server() {
    : >"$workdir/display"
    Xvfb ":$1" -displayfd 3 -noreset -nolisten tcp -screen 0 "${XVFB_SCREEN:-1280x1024x24}" \
        3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 &
    xvfb_pid=$!

    for _ in $(seq 1 200); do
        [ -s "$workdir/display" ] && return 0
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            wait "$xvfb_pid" 2>/dev/null
            xvfb_pid=""
            return 1
        fi
        sleep 0.05
    done

    return 1
}

display=""

for number in $(seq 99 199); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
        continue
    fi

    if start_server "$number"; then
        display=":$number"
        break
    fi

    if [ -n "$xvfb_pid" ]; then
        echo "xvfb-run.sh: Xvfb on :$number did not become ready:" >&2
        cat "$workdir/xvfb.log" >&2
        exit 1
    fi
done

if [ -z "$display" ]; then
    echo "xvfb-run.sh: no free display between :99 and :199; last Xvfb output:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

# Every atom JUCE's X11 window code asks for with only_if_exists, plus the EWMH names a
# window manager would also have created. Setting a property interns its name and its atom
# value; the properties are removed again so that the root window carries nothing a real
# window manager would not have put there (JUCE reads _NET_WORKAREA from it, for one).
atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_WM_PING _NET_WM_NAME _NET_WM_PID _NET_WM_ICON _NET_WM_USER_TIME _NET_ACTIVE_WINDOW
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN
    _NET_WM_STATE_MAXIMIZED_HORZ _NET_WM_STATE_MAXIMIZED_VERT
    _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN
    _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE
    _NET_FRAME_EXTENTS _NET_WORKAREA
    _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
)

for atom in "${atoms[@]}"; do
    if ! xprop -display "$display" -root -f "$atom" 32a -set "$atom" "$atom" \
         || ! xprop -display "$display" -root -remove "$atom"; then
        echo "xvfb-run.sh: cannot create the atom $atom" >&2
        exit 1
    fi
done

DISPLAY="$display" "$@"
exit $?
