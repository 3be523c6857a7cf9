# How both init scripts run teskel: the rcS script (boot/sysvinit/teskel.in) and
# the OpenRC service (boot/openrc/teskel.in) take these functions in at install
# time. They expect TESKEL (the installed teskel), TESKEL_TIMEOUT (the limit
# as the settings file left it), teskel_builtin_timeout and teskel_state
# (where the outcome is kept), and touch no name without the teskel_ prefix,
# so that OpenRC's own functions and variables are left alone.
# The start's functions come first and the status's after the line below,
# so that the rcS script can run its start before the shell has read the
# rest: a shell reads and parses a script as it goes, and at boot that is
# the start's own cost.
# shellcheck shell=sh
# shellcheck disable=SC2154

# usage: teskel_find_tool NAME: its path on PATH in $teskel_found, or
# empty; file tests alone, where $(command -v NAME) would fork (and BusyBox
# ash would name its own applet, on PATH or not).
teskel_find_tool() {
    teskel_found=
    teskel_saved_ifs=$IFS
    IFS=:
    for teskel_dir in $PATH; do
        if [ -f "${teskel_dir:-.}/$1" ] && [ -x "${teskel_dir:-.}/$1" ]; then
            teskel_found=${teskel_dir:-.}/$1
            break
        fi
    done
    IFS=$teskel_saved_ifs
}

# usage: teskel_is_busybox PATH: whether PATH is BusyBox itself under an
# applet's name, linked or copied in place.
# dash, BusyBox ash and bash all have test -ef.
# shellcheck disable=SC3013
teskel_is_busybox() {
    [ "$1" -ef /bin/busybox ] || [ "$1" -ef "${1%/*}/busybox" ] && return 0
    teskel_find_tool busybox
    [ -n "$teskel_found" ] && [ "$1" -ef "$teskel_found" ]
}

# usage: teskel_log PRIORITY LINE: to syslog, where a syslog daemon listens
# (BusyBox's logger drops a message silently where none does). logger is
# looked for the first time one does.
teskel_log() {
    [ -S /dev/log ] || return
    if [ -z "$teskel_logger_sought" ]; then
        teskel_find_tool logger
        teskel_logger=$teskel_found
        teskel_logger_sought=yes
    fi
    [ -n "$teskel_logger" ] && "$teskel_logger" -t teskel -p "$1" -- "$2"
}

# usage: teskel_pass FILE FD PRIORITY: each line of FILE to FD, and to syslog.
teskel_pass() {
    while IFS= read -r teskel_line || [ -n "$teskel_line" ]; do
        printf '%s\n' "$teskel_line" >&"$2"
        teskel_log "$3" "$teskel_line"
    done <"$1"
}

# usage: teskel_start: runs teskel once under the limit, with its lines to
# stdout and stderr (and syslog), and keeps them and its status. Returns it.
teskel_start() {
    teskel_logger_sought=
    # A positive whole number of seconds; anything else would remove the
    # limit (sleep abc) or stop teskel before it runs (0).
    case $TESKEL_TIMEOUT in
    '' | *[!0-9]*) teskel_refused=yes ;;
    *[1-9]*) teskel_refused= ;;
    *) teskel_refused=yes ;;
    esac
    if [ -n "$teskel_refused" ]; then
        teskel_refused="teskel: TESKEL_TIMEOUT='$TESKEL_TIMEOUT' is not a positive whole number"
        teskel_refused="$teskel_refused of seconds; the limit is $teskel_builtin_timeout s"
        printf '%s\n' "$teskel_refused" >&2
        teskel_log daemon.warning "$teskel_refused"
        TESKEL_TIMEOUT=$teskel_builtin_timeout
    fi
    # Its leading zeros go: the digits before the first non-zero one.
    TESKEL_TIMEOUT=${TESKEL_TIMEOUT#"${TESKEL_TIMEOUT%%[1-9]*}"}
    # A failed redirection of a special builtin (:) would end the script.
    if ! { [ -d "$teskel_state" ] || mkdir -p "$teskel_state"; } ||
        ! printf '' 2>/dev/null >"$teskel_state/status"; then
        echo "teskel: cannot keep its outcome in $teskel_state" >&2
        return 1
    fi
    set -- "$TESKEL"
    # util-linux's setpriv; BusyBox's has no --bounding-set.
    teskel_find_tool setpriv
    teskel_setpriv=$teskel_found
    if [ -n "$teskel_setpriv" ] && ! teskel_is_busybox "$teskel_setpriv"; then
        set -- "$teskel_setpriv" --inh-caps=-all --bounding-set=-all --no-new-privs "$@"
    fi
    teskel_find_tool timeout
    if [ -z "$teskel_found" ]; then
        echo "Error: no timeout(1) to limit teskel with, so it was not run" >"$teskel_state/stderr"
        printf '' >"$teskel_state/stdout"
        teskel_result=1
    else
        # KILL, as a library that hangs may not heed TERM. Both timeouts then
        # end with 137, which teskel itself never does.
        "$teskel_found" -s KILL "$TESKEL_TIMEOUT" "$@" \
            >"$teskel_state/stdout" 2>"$teskel_state/stderr" </dev/null
        teskel_result=$?
        if [ "$teskel_result" -eq 137 ]; then
            echo "Error: teskel stopped after $TESKEL_TIMEOUT s without an outcome" >"$teskel_state/stderr"
            teskel_result=1
        fi
    fi
    teskel_pass "$teskel_state/stdout" 1 daemon.info
    # Mostly empty: one test, where the loop would open it and read.
    [ ! -s "$teskel_state/stderr" ] || teskel_pass "$teskel_state/stderr" 2 daemon.err
    echo "$teskel_result" >"$teskel_state/status"
    return "$teskel_result"
}

# --- the status's functions ---

# usage: teskel_copy FILE: its lines to stdout.
teskel_copy() {
    while IFS= read -r teskel_line || [ -n "$teskel_line" ]; do
        printf '%s\n' "$teskel_line"
    done <"$1"
}

# usage: teskel_status: prints the kept lines; 0 if teskel succeeded in this
# boot, 1 if it failed, 3 if it has not run since boot.
teskel_status() {
    teskel_kept=
    [ -r "$teskel_state/status" ] && read -r teskel_kept <"$teskel_state/status"
    if [ -z "$teskel_kept" ]; then
        echo "teskel has not run since boot"
        return 3
    fi
    teskel_copy "$teskel_state/stdout"
    teskel_copy "$teskel_state/stderr"
    [ "$teskel_kept" = 0 ]
}
