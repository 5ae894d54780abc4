#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real wdset in a real xterm (Debian's, as it comes) under an X server of its own, keys typed
# by xdotool, xterm's screen and saved lines read back through its own print-immediate dump:
#   - the shell's lines survive a run: `seq 100`, then WDSET and leaving it, and every line is
#     still in the window or its saved lines, the last ones on the screen;
#   - at xterm's own 80 x 24, where xterm may change its size (allowWindowOps), WDSET has the
#     window grown to 80 x 25 and gives the size back at the end; where it may not (Debian's
#     default), Esc leaves from the notice with status 0 and WARDEN.CFG as it was;
#   - Alt with a key reaches WDSET as the PC's Alt code in xterm's default configuration (Alt
#     sends an 8-bit character there): Alt-Space types a blank, Alt-I types nothing, Alt-2
#     answers the questions yes; also where TERM names another terminal (vt220), in tmux inside
#     xterm (with tmux's allow-passthrough) and in GNU screen inside xterm.
# Usage: xterm_test.sh WDSET WARDSENSOR X_SESSION_SH
set -euo pipefail

wdset_binary=$1 wardsensor=$2
# shellcheck source=../../../install/x_session.sh
source "$3"

work=$(mktemp -d)
cleanup() {
    for pid in ${xterm_pids:-}; do kill "$pid" 2>/dev/null || true; done
    WARDEN_DOSVM=$work/machine "$wardsensor" stop >/dev/null 2>&1 || true
    x_session_end
    rm -rf "$work"
}
trap cleanup EXIT
x_session_start "$work"
export WARDEN_DOSVM=$work/machine LC_ALL=C.UTF-8
"$wardsensor" start --word FBFF >/dev/null
xterm_pids=

# Waits until the file exists and is not empty.
wait_file() { # PATH SECONDS
    local deadline=$((SECONDS + $2))
    until [ -s "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The size of the run's terminal as "rows columns".
size_of() { # RUN
    stty -F "$(cat "$work/$1/tty")" size
}

wait_size() { # RUN "ROWS COLUMNS" SECONDS
    local deadline=$((SECONDS + $3))
    until [ "$(size_of "$1")" = "$2" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The record every run starts from: the default one (switch word FBFF, the default warning
# line), complete, so that WDSET asks the sensor and offers to notify it.
message="Contact a Software Engineer for Help."
{ printf '\377\373%s' "$message"; head -c $((274 - 2 - ${#message})) /dev/zero; } >"$work/start.cfg"

# Starts an xterm of the size in a folder of its own, whose shell runs the commands, WDSET among
# them as ./wdset beside its own WARDEN.CFG; focuses it for the keys. Extra xterm options follow
# the commands.
start_xterm() { # RUN COLUMNSxROWS COMMANDS [XTERM_OPTIONS...]
    local run=$1 geometry=$2 commands=$3 window
    shift 3
    mkdir "$work/$run"
    cp "$wdset_binary" "$work/$run/wdset"
    cp "$work/start.cfg" "$work/$run/WARDEN.CFG"
    (cd "$work/$run" && exec xterm -geometry "$geometry" -title "wdset-$run" \
        -xrm "XTerm*printFileImmediate: $work/$run/dump" -xrm 'XTerm*printOptsImmediate: 10' \
        -xrm 'XTerm.vt100.translations: #override Ctrl Shift <Key>F12: print-immediate()' \
        "$@" -e sh -c "tty > tty.part && mv tty.part tty; $commands; exec sleep 600" \
        2>/dev/null) &
    xterm_pids="$xterm_pids $!"
    window=$(wait_window "^wdset-$run\$" 30) || { fail "$run: xterm did not open"; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
    wait_file "$work/$run/tty" 30 || { fail "$run: the shell did not start"; return 1; }
}

# The WDSET of the run: the one working in the run's folder (on the run's terminal, or in a
# multiplexer's pane inside it).
wdset_of() { # RUN
    local pid
    for pid in $(ps -C wdset -o pid=); do
        [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$work/$1" ] && echo "$pid"
    done
}

# Waits until WDSET sleeps in its key read without a time limit (poll with timeout -1, or ppoll
# without one), so that the next key reaches it.
wait_key_read() { # RUN
    local pid call deadline=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$deadline" ]; do
        pid=$(wdset_of "$1")
        if [ -n "$pid" ] && read -r -a call <"/proc/$pid/syscall" 2>/dev/null; then
            case "${call[0]}:${call[3]:-}" in
            7:0xffffffff | 7:0xffffffffffffffff | 271:0x0) return 0 ;;
            esac
        fi
        sleep 0.1
    done
    fail "$1: WDSET does not wait for a key"
    return 1
}

keys() { # KEY...
    for key in "$@"; do
        xdotool key "$key" 2>/dev/null
        sleep 0.3
    done
}

# xterm's dump of its saved lines and normal screen, written by print-immediate.
dump_of() { # RUN
    keys ctrl+shift+F12
    local deadline=$((SECONDS + 10))
    until compgen -G "$work/$1/dump?*" >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    sleep 0.2
    cat "$work/$1"/dump?*
}

# Whether WDSET ended (the shell wrote its status).
wait_status() { # RUN
    wait_file "$work/$1/status" 15 || { fail "$1: WDSET did not end"; return 1; }
}

# --- The shell's lines survive a run; WDSET grows the window and gives its size back. --------
if start_xterm lines 80x24 'seq 100; ./wdset; echo $? > status' -xrm 'XTerm*allowWindowOps: true'; then
    wait_size lines "25 80" 10 || fail "lines: WDSET did not have xterm grow to 80 x 25 (now $(size_of lines))"
    wait_key_read lines && keys Escape y n
    if wait_status lines; then
        [ "$(cat "$work/lines/status")" = 0 ] || fail "lines: status $(cat "$work/lines/status")"
        wait_size lines "24 80" 5 || fail "lines: the window kept $(size_of lines) after WDSET"
        dump=$(dump_of lines) || fail "lines: xterm wrote no dump"
        expected=$(seq 100)
        got=$(printf '%s\n' "$dump" | grep -E '^[0-9]+$' || true)
        [ "$got" = "$expected" ] || fail "lines: of the shell's lines 1 to 100 xterm kept only: $(echo $got)"
        # The screen is the dump's last 24 lines: the last lines of seq are still on it.
        screen=$(printf '%s\n' "$dump" | tail -n 24)
        printf '%s\n' "$screen" | grep -qx 100 ||
            fail "lines: the last line of the shell is not on the screen after WDSET"
    fi
fi

# --- Where xterm may not grow, as it comes, Esc leaves from the notice. -----------------------
if start_xterm small 80x24 './wdset; echo $? > status'; then
    wait_key_read small && keys Escape
    if wait_status small; then
        [ "$(cat "$work/small/status")" = 0 ] || fail "small: Esc from the notice gave status $(cat "$work/small/status")"
        [ "$(size_of small)" = "24 80" ] || fail "small: the window is $(size_of small) after WDSET"
        cmp -s "$work/small/WARDEN.CFG" "$work/start.cfg" || fail "small: WARDEN.CFG changed"
    fi
fi

# --- Alt keys as the PC's Alt codes, in xterm's default configuration. ----------------------
# On the message tab: A, Alt-Space, B, Alt-I, C over the start of the line, Enter; then Esc and
# Alt-2 to the leave, notify and save questions.
if start_xterm alt 80x25 './wdset; echo $? > status' && wait_key_read alt; then
    keys Right Right Return shift+a alt+space shift+b alt+i shift+c Return Escape alt+2 alt+2 alt+2
    if wait_status alt; then
        saved=$(head -c 6 "$work/alt/WARDEN.CFG" | tail -c 4)
        [ "$saved" = "A BC" ] ||
            fail "alt: the warning line starts $(head -c 8 "$work/alt/WARDEN.CFG" | tail -c 6 | od -An -tx1) in place of 'A BC' (41 20 42 43)"
    else
        keys Escape n n n
    fi
fi

# --- Alt keys where the entry is not xterm's, and through a multiplexer. ---------------------
# The same keys under TERM=vt220, whose entry names no Meta mode (xterm is asked once it answers
# as xterm); in tmux inside xterm, which passes the question on with its allow-passthrough; and
# in GNU screen inside xterm, which passes a device control string on.
printf 'set -g allow-passthrough on\nset -g status off\n' >"$work/tmux.conf"
for run in altvt alttmux altscreen; do
    case $run in
    altvt) commands='TERM=vt220 ./wdset; echo $? > status' ;;
    alttmux) commands="tmux -S $work/tmux.sock -f $work/tmux.conf new-session './wdset; echo \$? > status'" ;;
    altscreen) commands="screen -c /dev/null sh -c './wdset; echo \$? > status'" ;;
    esac
    if start_xterm "$run" 80x25 "$commands" && wait_key_read "$run"; then
        keys Right Right Return shift+a alt+space shift+b alt+i shift+c Return Escape alt+2 alt+2 alt+2
        if wait_status "$run"; then
            saved=$(head -c 6 "$work/$run/WARDEN.CFG" | tail -c 4)
            [ "$saved" = "A BC" ] ||
                fail "$run: the warning line starts $(head -c 8 "$work/$run/WARDEN.CFG" | tail -c 6 | od -An -tx1) in place of 'A BC' (41 20 42 43)"
        else
            keys Escape n n n
        fi
    fi
done
tmux -S "$work/tmux.sock" kill-server 2>/dev/null || true

[ "$failures" -eq 0 ] || exit 1
echo "xterm: every check passed"
