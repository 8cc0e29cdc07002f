# shellcheck shell=bash
# stack-processes.sh - the supervision of the agent stack's processes:
# starting each component in a session of its own, telling whether it
# runs, waiting on it, and stopping everything in reverse order with
# nothing left behind. Sourced by agent-stack.sh.

# --- processes -------------------------------------------------------------

# Fields of /proc/PID/stat after the command name: state, ppid, pgrp,
# session, ..., start time (the 20th); fails when there is no such process.
stack__stat() {  # PID
    local stat
    [ -n "$1" ] && read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    printf '%s' "${stat##*) }"
}

stack__pid() {  # NAME -> its recorded pid
    local file=$STACK_STATE/$1.pid pid
    [ -r "$file" ] && read -r pid _ <"$file" && printf '%s' "$pid"
}

# True when component NAME runs: its recorded process exists, is no
# zombie, and is the one recorded (same start time, so a reused pid does
# not count).
stack__up() {  # NAME
    local file=$STACK_STATE/$1.pid pid start fields
    [ -r "$file" ] && read -r pid start <"$file" || return 1
    read -r -a fields <<<"$(stack__stat "$pid")" || return 1
    [ "${fields[0]:-Z}" != Z ] && [ "${fields[19]}" = "$start" ]
}

stack__down() {  # NAME
    ! stack__up "$1"
}

# The live processes of session SID (each component leads its own), one
# "PID NAME" per line.
stack__session() {  # SID
    local file stat comm fields
    for file in /proc/[0-9]*/stat; do
        read -r stat 2>/dev/null <"$file" || continue
        comm=${stat#*(}
        comm=${comm%)*}
        read -r -a fields <<<"${stat##*) }"
        if [ "${fields[3]}" = "$1" ] && [ "${fields[0]}" != Z ]; then
            file=${file#/proc/}
            printf '%s %s\n' "${file%/stat}" "$comm"
        fi
    done
}

# True when PATH is a mount point of this mount namespace.
stack__mounted() {  # PATH
    local escaped=${1// /\\040}
    MOUNT_POINT=$escaped awk '$5 == ENVIRON["MOUNT_POINT"] { found = 1 }
                              END { exit !found }' /proc/self/mountinfo
}

# Waits up to SECONDS for CHECK to pass; gives up early when component
# NAME (if given) ends. Polls every tenth of a second.
stack__wait() {  # SECONDS NAME CHECK...
    local deadline=$((SECONDS + $1)) name=$2
    shift 2
    while :; do
        "$@" && return 0
        if [ -n "$name" ] && stack__down "$name"; then
            "$@"
            return
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

stack__log_has() {  # FILE TEXT
    [ -f "$1" ] && grep -qF -- "$2" "$1"
}

# Starts one component in a session of its own, output to its log.
stack__spawn() {  # NAME COMMAND...
    local name=$1
    shift
    STACK_SPAWNED+=" $name"
    setsid "$@" </dev/null >>"$STACK_LOGS/$name.log" 2>&1 &
    local fields
    read -r -a fields <<<"$(stack__stat $!)"
    echo "$! ${fields[19]}" >"$STACK_STATE/$name.pid"
}

# Reports that NAME did not come up, with the end of its log.
stack__failed() {  # NAME WHAT
    stack__error "$1 $2; the end of $(stack__show "$STACK_LOGS/$1.log"):"
    tail -n 15 -- "$STACK_LOGS/$1.log" 2>/dev/null | sed 's/^/    /' >&2
    return 1
}

# The components that run now, one "NAME PID" per line.
stack_running() {
    local name
    for name in "${STACK_COMPONENTS[@]}"; do
        if stack__up "$name"; then
            printf '%s %s\n' "$name" "$(stack__pid "$name")"
        fi
    done
}

# --- stopping --------------------------------------------------------------

# Ends component NAME: SIGTERM, SIGKILL after a deadline; then whatever
# it started (a trapgen run, the driver's unmount helper) gets a moment to
# end with it before it is killed too.
stack__end() {  # NAME
    local name=$1 pid left was_up=
    pid=$(stack__pid "$name") || return 0
    if stack__up "$name"; then
        was_up=yes
        kill -TERM "$pid" 2>/dev/null
        if ! stack__wait 15 "" stack__down "$name"; then
            stack__say "$name ($pid) did not stop within 15 s; killing it"
            kill -KILL "$pid" 2>/dev/null
            stack__wait 5 "" stack__down "$name"
        fi
        stack__say "stopped $name ($pid)"
    fi
    wait "$pid" 2>/dev/null  # reaped here when it is our child
    # Its session is the pid's only while the component, or this run that
    # started it, lives: a stale pid file from an earlier run says nothing.
    [ -n "$was_up" ] || [[ " $STACK_SPAWNED " == *" $name "* ]] || {
        rm -f -- "$STACK_STATE/$name.pid"
        return 0
    }
    STACK_SESSIONS+=("$pid")
    if ! stack__wait 10 "" stack__session_empty "$pid"; then
        stack__session "$pid" | while read -r left _; do
            kill -KILL "$left" 2>/dev/null
        done
    fi
    rm -f -- "$STACK_STATE/$name.pid"
}

# Stops every component in reverse order, removes the driver's mount if a
# killed driver left it, and checks that nothing is left. Returns 1 when
# something is.
stack_stop() {
    local i
    STACK_SESSIONS=()
    for ((i = ${#STACK_COMPONENTS[@]} - 1; i >= 0; i--)); do
        stack__end "${STACK_COMPONENTS[i]}"
    done
    # The driver's unmount helper ends once the mount is gone.
    if ! stack__wait 10 "" stack__down fusermount3; then
        kill -KILL "$(stack__pid fusermount3)" 2>/dev/null
        stack__wait 5 "" stack__down fusermount3
    fi
    if stack__mounted "$STACK_DEVICE"; then
        fusermount3 -u -- "$STACK_DEVICE" 2>/dev/null || true
    fi
    local status=0
    stack__leftovers "${STACK_SESSIONS[@]}" || status=1
    rm -f -- "$STACK_STATE/fusermount3.pid"
    return $status
}

stack__session_empty() {  # SID
    [ -z "$(stack__session "$1")" ]
}

# Reports any process of the given sessions and the driver's mount.
stack__leftovers() {  # SID...
    local sid left=0 found
    for sid in "$@"; do
        found=$(stack__session "$sid")
        if [ -n "$found" ]; then
            stack__error "left behind: $(tr '\n' ' ' <<<"$found")"
            left=1
        fi
    done
    if stack__up fusermount3; then
        stack__error "left behind: fusermount3 ($(stack__pid fusermount3))"
        left=1
    fi
    if stack__mounted "$STACK_DEVICE"; then
        stack__error "left behind: the mount $STACK_DEVICE"
        left=1
    fi
    return $left
}
