# shellcheck shell=bash
# agent-stack.sh - the whole agent on an emulated server, under a private
# root, for scripts/run-agent (and so for the end-to-end test, which drives
# run-agent). Sourced by bash; defines stack_* functions and STACK_*
# variables, and runs nothing by itself. The supervision of the processes
# is in stack-processes.sh, the report in stack-report.sh.
#
# A working directory DIR holds everything of one run:
#
#   DIR/root/                      HWMON_ROOT of every process
#       dev/smbios                 the driver's FUSE mount
#       var/                       seltrapd's lock, event-action log and state
#       usr/local/share/vov/       the configuration file
#       usr/local/share/pegasus/   PEGASUS_HOME: repository (also the one
#                                  pwrctld opens at its fixed path), users
#       proc/, sys/class/          links to this machine's /proc entries
#       sys/class/hwmon/, sys/devices/  the emulated server's hwmon chips
#                                  (CPU, board monitor, NVMe drive), files
#                                  whose readings anyone may change
#       sbin/lspci, sbin/ifconfig  links to this machine's commands
#       sbin/poweroff, sbin/reboot stand-ins that only record that they ran
#   DIR/server.sel                 the emulated server's event log
#   DIR/traps.log                  what snmptrapd received
#   DIR/power-actions.log          what the stand-in poweroff/reboot recorded
#   DIR/logs/NAME.log              each process's output
#   DIR/state/NAME.pid             each running process
#
# Every process runs in a session of its own (setsid), so Ctrl-C at the
# terminal reaches only run-agent, which then stops them in reverse order.

# Start order; stop order is the reverse.
STACK_COMPONENTS=(smbiosdrv snmptrapd cimserver seltrapd pwrctld)

# What the stack runs from a build tree.
STACK_TARGETS=(smbiosdrv smbios-image smbios_sample_images cimserver cimuser
               cimauth cimmofl schema_repository hwmonprov ctrlprov nicprov seltrapd
               pwrctld trapgen hwmon-tree)

STACK_MARKER=.hwmon-agent-run

# emulated: the sample server's table, event log and CMOS bank from files;
# real (run-agent --real-hardware): this machine's own table, event log and
# CMOS ports, taken from under STACK_MACHINE_ROOT (empty: /; tests give a
# stand-in).
STACK_MACHINE=emulated
STACK_MACHINE_ROOT=${RUN_AGENT_MACHINE:-}
STACK_CONFIG_PATH='HM_SMBIOSConfiguration.Name="HM_SMBIOSConfiguration"'

# shellcheck source=scripts/lib/stack-processes.sh
. "$(dirname "${BASH_SOURCE[0]}")/stack-processes.sh"
# shellcheck source=scripts/lib/stack-report.sh
. "$(dirname "${BASH_SOURCE[0]}")/stack-report.sh"

# stack_setup BUILD_DIR WORK_DIR PORT
stack_setup() {
    STACK_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    STACK_BUILD=$(realpath -m -- "$1")
    STACK_DIR=$(realpath -m -- "$2")
    STACK_PORT=$3
    # HTTPS, with a self-signed certificate made in the home (run-agent
    # sets the port before; 0 picks a free one).
    STACK_HTTPS_PORT=${STACK_HTTPS_PORT:-0}
    STACK_ROOT=$STACK_DIR/root
    STACK_HOME=$STACK_ROOT/usr/local/share/pegasus
    STACK_DEVICE=$STACK_ROOT/dev/smbios
    STACK_LOGS=$STACK_DIR/logs
    STACK_STATE=$STACK_DIR/state
    STACK_EVENT_LOG=$STACK_DIR/server.sel
    STACK_TRAPS=$STACK_DIR/traps.log
    STACK_POWER_LOG=$STACK_DIR/power-actions.log
    STACK_USER="admin"
    STACK_PASSWORD=
    STACK_READER="monitor"  # reads every namespace, changes nothing
    STACK_READER_PASSWORD=
    STACK_RECEIVER=  # why snmptrapd does not listen, when it does not
    STACK_SPAWNED=   # the components this process started
    STACK_SESSIONS=()
    STACK_ENV=(env "HWMON_ROOT=$STACK_ROOT" "PEGASUS_HOME=$STACK_HOME"
               "PATH=$STACK_BUILD/bin:$PATH")
}

stack__say() { printf 'run-agent: %s\n' "$*"; }
stack__error() { printf 'run-agent: %s\n' "$*" >&2; }

# A path as the user can type it: relative to the current directory when
# it lies below it.
stack__show() {
    case $1 in
        "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;;
        *) printf '%s' "$1" ;;
    esac
}

# --- checks ----------------------------------------------------------------

# What the stack needs from this machine and from the build tree.
stack_check() {
    local missing=() program
    for program in wbemcli snmptrapd fusermount3 setsid realpath awk; do
        command -v "$program" >/dev/null 2>&1 ||
            [ -x "/usr/sbin/$program" ] || missing+=("$program")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        stack__error "missing programs: ${missing[*]} (scripts/install-deps installs them)"
        return 1
    fi
    if ! [ -r /dev/fuse ] || ! [ -w /dev/fuse ]; then
        stack__error "/dev/fuse is not usable by $(id -un): the /dev/smbios driver needs FUSE" \
            "(the fuse3 package, the fuse kernel module, and read-write access to /dev/fuse)"
        return 1
    fi
    for program in bin/smbiosdrv bin/smbios-image bin/cimserver bin/cimuser bin/cimauth \
                   bin/seltrapd bin/pwrctld bin/trapgen bin/hwmon-tree lib/libhwmonprov.so \
                   lib/libctrlprov.so \
                   lib/libnicprov.so images/server.dmi images/server.sel \
                   images/server.cmos repository; do
        if ! [ -e "$STACK_BUILD/$program" ]; then
            stack__error "$STACK_BUILD/$program is missing: build the agent first" \
                "(cmake --build $(stack__show "$STACK_BUILD") --target ${STACK_TARGETS[*]})"
            return 1
        fi
    done
    # The driver answers a request by reading and writing the caller's
    # buffers; Yama's ptrace_scope 1 allows that only to root.
    local scope
    scope=$(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null) || scope=0
    if [ "$(id -u)" -ne 0 ] && [ "$scope" -ge 1 ]; then
        stack__say "warning: kernel.yama.ptrace_scope is $scope, so the driver cannot reach" \
            "the buffers of the CIM server and seltrapd unless run as root: the SMBIOS" \
            "side will read as empty. Run with sudo for the full picture."
    fi
}

# --- this machine, for --real-hardware -----------------------------------

# The machine's files the driver reads, and its hwmon chips, linked into
# the private root.
STACK_MACHINE_FILES=(/sys/firmware/dmi/tables/smbios_entry_point /sys/firmware/dmi/tables/DMI
                     /dev/mem /dev/port /sys/class/hwmon /sys/class/i2c-adapter)

# Says plainly what this machine lacks for running on its own table and
# event log; fails when there is no table to serve.
stack_check_machine() {
    local tables=$STACK_MACHINE_ROOT/sys/firmware/dmi/tables device
    if ! [ -e "$tables/smbios_entry_point" ] || ! [ -e "$tables/DMI" ]; then
        stack__error "this machine has no SMBIOS table to serve: $tables is missing or" \
            "incomplete (a virtual machine whose hypervisor provides no SMBIOS tables, or a" \
            "kernel without DMI support in sysfs). Run without --real-hardware for the" \
            "emulated server."
        return 1
    fi
    if ! [ -r "$tables/DMI" ] || ! [ -r "$tables/smbios_entry_point" ]; then
        stack__error "$(id -un) cannot read this machine's SMBIOS table in $tables:" \
            "--real-hardware needs root (sudo), as the driver's reads of physical memory" \
            "and I/O ports do"
        return 1
    fi
    for device in /dev/mem /dev/port; do
        [ -e "$STACK_MACHINE_ROOT$device" ] ||
            stack__say "note: this machine has no $device: an event log or CMOS ports behind it" \
                "cannot be read (the driver says at start what it needs)"
    done
}

# The driver resolves the machine's paths under HWMON_ROOT: give it the
# machine's own.
stack__link_machine() {
    local file
    for file in "${STACK_MACHINE_FILES[@]}"; do
        if [ -e "$STACK_MACHINE_ROOT$file" ]; then
            mkdir -p -- "$STACK_ROOT$(dirname -- "$file")"
            ln -s -- "$STACK_MACHINE_ROOT$file" "$STACK_ROOT$file"
        fi
    done
}

# What the driver said serves the event log ("memory at ...", "none: ...").
stack__driver_event_log() {
    sed -n 's/^smbiosdrv: event log: //p' "$STACK_LOGS/smbiosdrv.log" 2>/dev/null | head -n 1
}

# --- the working directory and the private root ---------------------------

# Takes DIR for this run: creates it, or checks it is a run-agent working
# directory, and clears what a previous run left there.
stack_prepare_dir() {
    local running
    running=$(stack_running | awk '{ printf "%s%s (pid %s)", (NR > 1 ? ", " : ""), $1, $2 }')
    if [ -n "$running" ]; then
        stack__error "an agent already runs from $(stack__show "$STACK_DIR"): $running."
        stack__error "Stop it first: Ctrl-C in its terminal, or" \
            "scripts/run-agent --stop --dir $(stack__show "$STACK_DIR")"
        return 1
    fi
    if [ -d "$STACK_DIR" ] && [ -n "$(ls -A -- "$STACK_DIR")" ] &&
        ! [ -e "$STACK_DIR/$STACK_MARKER" ]; then
        stack__error "$STACK_DIR is not empty and was not made by run-agent; choose another --dir"
        return 1
    fi
    if stack__mounted "$STACK_DEVICE"; then
        # A driver that was killed outright: its mount has no server.
        fusermount3 -u -- "$STACK_DEVICE" 2>/dev/null || true
        if stack__mounted "$STACK_DEVICE"; then
            stack__error "$STACK_DEVICE is still mounted; unmount it with: fusermount3 -u $STACK_DEVICE"
            return 1
        fi
    fi
    mkdir -p -- "$STACK_DIR"
    touch -- "$STACK_DIR/$STACK_MARKER"
    if ! rm -rf -- "$STACK_ROOT" "$STACK_LOGS" "$STACK_STATE" "$STACK_DIR/snmp" \
        "$STACK_EVENT_LOG" "$STACK_TRAPS" "$STACK_POWER_LOG" "$STACK_DIR/snmptrapd.conf" ||
        ! mkdir -p -- "$STACK_LOGS" "$STACK_STATE"; then
        stack__error "cannot clear $STACK_DIR for this run (made by another user?)"
        return 1
    fi
}

# A stand-in for poweroff or reboot: records "date time epoch NAME" in the
# power-actions file and does nothing else.
stack__stand_in() {  # NAME
    local file=$STACK_ROOT/sbin/$1
    {
        echo '#!/bin/sh'
        echo "# Stand-in for $1 under the agent's private root: records that it ran."
        printf 'printf "%%s %%s\\n" "$(date "+%%Y-%%m-%%d %%H:%%M:%%S %%s")" %q >>%q\n' \
            "$1" "$STACK_POWER_LOG"
    } >"$file"
    chmod 0755 -- "$file"
}

# Links a file or directory of this machine into the private root when it
# exists.
stack__link() {  # PATH
    if [ -e "$1" ]; then
        mkdir -p -- "$STACK_ROOT$(dirname -- "$1")"
        ln -s -- "$1" "$STACK_ROOT$1"
    fi
}

# The first of the usual places that holds command NAME.
stack__command() {  # NAME
    local dir
    for dir in /usr/sbin /usr/bin /sbin /bin; do
        if [ -x "$dir/$1" ]; then
            printf '%s' "$dir/$1"
            return 0
        fi
    done
    command -v "$1"
}

stack_prepare_root() {
    mkdir -p -- "$STACK_ROOT/dev" "$STACK_ROOT/var" "$STACK_ROOT/usr/local/share/vov" \
        "$STACK_HOME" "$STACK_ROOT/proc" "$STACK_ROOT/sbin"
    # This machine's controllers and adapters, its uptime.
    local entry command
    for entry in /proc/uptime /proc/ide /proc/scsi /proc/pci /sys/class/scsi_host; do
        stack__link "$entry"
    done
    for command in lspci ifconfig; do
        entry=$(stack__command "$command") || {
            stack__say "warning: $command not found; the inventory will lack what it reports"
            continue
        }
        ln -s -- "$entry" "$STACK_ROOT/sbin/$command"
    done
    # The only poweroff and reboot reachable from the private root.
    stack__stand_in poweroff
    stack__stand_in reboot

    # The emulated server's hwmon chips: hwmon0 the CPU, hwmon1 the board
    # monitor, hwmon2 the NVMe drive (with --real-hardware, this machine's
    # own chips are linked below).
    local chips=$STACK_SOURCE/hwmonprov/sysfs/fixtures/emulated-server
    if [ "$STACK_MACHINE" != real ] &&
        ! "$STACK_BUILD/bin/hwmon-tree" "$STACK_ROOT/sys" "$chips/cpu.chip" "$chips/board.chip" \
            "$chips/nvme.chip" >"$STACK_LOGS/hwmon-tree.log" 2>&1; then
        stack__failed hwmon-tree "could not build the emulated hwmon chips"
        return 1
    fi

    # The emulated server's event log, which the driver reads at every
    # request and smbios-image appends to; or this machine's own.
    if [ "$STACK_MACHINE" = real ]; then
        stack__link_machine
    else
        cp -- "$STACK_BUILD/images/server.sel" "$STACK_EVENT_LOG"
    fi

    # The repository the build compiled from the schema and registrations,
    # and a certificate for HTTPS.
    cp -a -- "$STACK_BUILD/repository" "$STACK_HOME/repository"
    if ! bash "$STACK_BUILD/packaging/hwmon-setup-repository" --certificate "$STACK_HOME" \
        >"$STACK_LOGS/certificate.log" 2>&1; then
        stack__failed certificate "could not make a certificate for HTTPS"
        return 1
    fi

    # Two users with generated passwords, kept only as hashes: the first
    # may read and change every namespace (cimuser gives the first user
    # of a home that right), the second may read them all (cimauth).
    STACK_PASSWORD=$(stack__new_password)
    STACK_READER_PASSWORD=$(stack__new_password)
    if ! printf '%s\n' "$STACK_PASSWORD" |
        "$STACK_BUILD/bin/cimuser" --home "$STACK_HOME" -a -u "$STACK_USER" \
            >"$STACK_LOGS/cimuser.log" 2>&1; then
        stack__failed cimuser "could not add the user $STACK_USER"
        return 1
    fi
    if ! printf '%s\n' "$STACK_READER_PASSWORD" |
        "$STACK_BUILD/bin/cimuser" --home "$STACK_HOME" -a -u "$STACK_READER" \
            >>"$STACK_LOGS/cimuser.log" 2>&1 ||
        ! "$STACK_BUILD/bin/cimauth" --home "$STACK_HOME" -a -u "$STACK_READER" -n '*' -R \
            >>"$STACK_LOGS/cimuser.log" 2>&1; then
        stack__failed cimuser "could not add the read-only user $STACK_READER"
        return 1
    fi
}

stack__new_password() {
    local password
    password=$(head -c 48 /dev/urandom | base64 | tr -d '/+=\n')
    printf '%s' "${password:0:20}"
}

# --- starting --------------------------------------------------------------

stack__start_driver() {
    local machine=(--image "$STACK_BUILD/images/server.dmi" --event-log "$STACK_EVENT_LOG"
                   --cmos "$STACK_BUILD/images/server.cmos")
    [ "$STACK_MACHINE" = real ] && machine=()  # the table, log and ports of this machine
    stack__spawn smbiosdrv "${STACK_ENV[@]}" "$STACK_BUILD/bin/smbiosdrv" --foreground "${machine[@]}"
    stack__wait 20 smbiosdrv stack__mounted "$STACK_DEVICE" ||
        { stack__failed smbiosdrv "did not mount $STACK_DEVICE"; return 1; }
    # It has said what serves the event log and the CMOS ports.
    stack__wait 5 smbiosdrv stack__log_has "$STACK_LOGS/smbiosdrv.log" "smbiosdrv: CMOS: "
    # FUSE leaves a helper that removes the mount when the driver ends; it
    # runs in a session of its own, so it is recorded to be waited for.
    stack__record_child smbiosdrv fusermount3
}

# Records the child named CHILD of component PARENT as a helper that must
# end when PARENT does.
stack__record_child() {  # PARENT CHILD
    local parent file stat fields
    parent=$(stack__pid "$1") || return 0
    for file in /proc/[0-9]*/stat; do
        read -r stat 2>/dev/null <"$file" || continue
        read -r -a fields <<<"${stat##*) }"
        if [ "${fields[1]}" = "$parent" ] && [[ $stat == *"($2)"* ]]; then
            file=${file#/proc/}
            echo "${file%/stat} ${fields[19]}" >"$STACK_STATE/$2.pid"
            STACK_SPAWNED+=" $2"
            return 0
        fi
    done
}

# snmptrapd on 127.0.0.1:162, where seltrapd sends; each trap becomes one
# record in the traps file. Binding port 162 needs root (or
# CAP_NET_BIND_SERVICE): without it the rest of the agent still runs.
stack__start_receiver() {
    local trapd
    trapd=$(stack__command snmptrapd) || trapd=/usr/sbin/snmptrapd
    printf 'disableAuthorization yes\n' >"$STACK_DIR/snmptrapd.conf"
    mkdir -p -- "$STACK_DIR/snmp"
    stack__spawn snmptrapd env SNMP_PERSISTENT_DIR="$STACK_DIR/snmp" MIBS= \
        "$trapd" -f -C -c "$STACK_DIR/snmptrapd.conf" -Lf "$STACK_TRAPS" -n -On \
        -F '%04y-%02m-%02l %02h:%02j:%02k trap from %a (%P): enterprise %N, generic %w, specific %q\n    %v\n' \
        udp:127.0.0.1:162
    if stack__wait 10 snmptrapd stack__log_has "$STACK_TRAPS" "NET-SNMP version" &&
        stack__up snmptrapd; then
        return 0
    fi
    STACK_RECEIVER=$(grep -h -m1 -i "couldn't\|error\|denied\|in use" \
        "$STACK_TRAPS" "$STACK_LOGS/snmptrapd.log" 2>/dev/null)
    [ -n "$STACK_RECEIVER" ] || STACK_RECEIVER="it did not start"
    stack__end snmptrapd
    stack__say "warning: snmptrapd cannot listen on 127.0.0.1:162 ($STACK_RECEIVER)."
    stack__say "  Traps are still sent there, but nothing here receives them. Port 162 needs"
    stack__say "  root or CAP_NET_BIND_SERVICE, and no other trap receiver on it."
    return 0
}

stack__start_cimserver() {
    local announce="cimserver: listening on 127.0.0.1:" line
    stack__spawn cimserver "${STACK_ENV[@]}" "$STACK_BUILD/bin/cimserver" \
        --listen 127.0.0.1 --port "$STACK_PORT" --https-port "$STACK_HTTPS_PORT" \
        --home "$STACK_HOME" --provider-dir "$STACK_BUILD/lib"
    if ! stack__wait 30 cimserver stack__log_has "$STACK_LOGS/cimserver.log" "$announce"; then
        stack__failed cimserver "did not start listening"
        if grep -q "Address already in use" "$STACK_LOGS/cimserver.log"; then
            stack__error "port $STACK_PORT or $STACK_HTTPS_PORT is taken: choose others with --port N and --https-port N (0 picks a free one)"
        fi
        return 1
    fi
    line=$(grep -m1 -F -- "$announce" "$STACK_LOGS/cimserver.log")
    STACK_PORT=${line##*:}
    line=$(grep -m1 -F -- "cimserver: listening for HTTPS on 127.0.0.1:" "$STACK_LOGS/cimserver.log")
    STACK_HTTPS_PORT=${line##*:}
}

stack__start_seltrapd() {
    stack__spawn seltrapd "${STACK_ENV[@]}" "$STACK_BUILD/bin/seltrapd"
    stack__wait 20 seltrapd stack__log_has "$STACK_LOGS/seltrapd.log" \
        "SmbiosSelService polling info:" ||
        stack__failed seltrapd "did not start polling"
}

# pwrctld has loaded the calendar and planned from it.
stack__pwrctld_planned() {
    grep -sqE '^pwrctld: (no power off or reboot planned|next )' "$STACK_LOGS/pwrctld.log"
}

stack__start_pwrctld() {
    stack__spawn pwrctld "${STACK_ENV[@]}" "$STACK_BUILD/bin/pwrctld" --foreground
    stack__wait 20 pwrctld stack__pwrctld_planned ||
        stack__failed pwrctld "did not load its calendar"
}

# Starts everything in order, each awaited; stops at the first failure
# (the caller then stops what runs).
stack_start() {
    stack__start_driver && stack__start_receiver && stack__start_cimserver &&
        stack_configure_traps && stack__start_seltrapd && stack__start_pwrctld
}
