# shellcheck shell=bash
# stack-report.sh - what the agent stack reports: talking to its CIM server
# as a console does, the table of what the server reports, and what runs
# where with the commands to try. Sourced by agent-stack.sh.

# --- talking to the CIM server as a console does --------------------------

stack_url() {  # [NAMESPACE]
    printf 'http://%s:%s@127.0.0.1:%s/%s' "$STACK_USER" "$STACK_PASSWORD" "$STACK_PORT" \
        "${1:-root/cimv2}"
}

# wbemcli OPERATION OBJECT [ARGS...] against the agent's server, in
# root/cimv2 unless OBJECT starts with a namespace ("root/dravon:...").
stack_wbemcli() {
    local operation=$1 object=$2 ns=root/cimv2
    shift 2
    case $object in
        root/*:*) ns=${object%%:*}; object=${object#*:} ;;
    esac
    # The loopback server is never reached through a proxy.
    env -u http_proxy -u HTTP_PROXY wbemcli -nl "$operation" "$(stack_url "$ns"):$object" "$@"
}

# The trap destination 127.0.0.1, set as a console sets it: SetConfig
# makes the configuration file from the defaults, ModifyInstance changes
# the working value, SetConfig writes the destinations.
stack_configure_traps() {
    local out
    out=$(stack_wbemcli cm "$STACK_CONFIG_PATH" SetConfig.Flag=31 2>&1) &&
        [[ $out == *"SetConfig: 31"* ]] &&
        out=$(stack_wbemcli mi "$STACK_CONFIG_PATH" 'EventTrapAddress="127.0.0.1"' 2>&1) &&
        out=$(stack_wbemcli cm "$STACK_CONFIG_PATH" SetConfig.Flag=4 2>&1) &&
        [[ $out == *"SetConfig: 4"* ]] && return 0
    stack__error "setting the trap destination through the CIM server failed: $out"
    return 1
}

# The instances of CLASS as "Property=value" lines, a blank line after
# each instance (wbemcli -nl output without the paths); "ERROR=text" when
# the server could not be asked.
stack__instances() {  # CLASS
    local out
    if out=$(stack_wbemcli ei "$1" 2>&1); then
        awk '/^-/ { print substr($0, 2); next } /^$/ { print "" }' <<<"$out"
    else
        printf 'ERROR=%s\n' "$(tr '\n' ' ' <<<"$out")"
    fi
}

# awk helpers shared by the table's sections: `key` and `val` of each
# property line, `unquote`, the error line, and "none" for no instances.
STACK_AWK_COMMON='
    function unquote(text) { gsub(/^"|"$/, "", text); return text }
    /^ERROR=/ { printf "    error: %s\n", substr($0, 7); any = 1; next }
    { key = $0; sub(/=.*/, "", key); val = substr($0, length(key) + 2) }
'
STACK_AWK_NONE='END { if (!any) print "    none" }'

# Prints what the CIM server serves, read back as a console reads it.
stack_print_table() {
    local class
    echo "What the CIM server reports (read back with wbemcli):"
    echo "  Sensors                        nominal reading   state"
    for class in HM_TemperatureSensor HM_VoltageSensor HM_Tachometer; do
        stack__instances "$class"
        echo
    done | awk "$STACK_AWK_COMMON"'
        function flush() {
            if (name == "" && id == "") return
            if (name == "") name = (units == 38 ? "Fan " : "Sensor ") id
            if (reading == "") shown = "-"
            else if (reading == 32768) shown = "unknown"
            else if (units == 38) shown = reading " RPM"  # fan speeds are in RPM as read
            else {
                shown = sprintf("%.*f", modifier < 0 ? -modifier : 0, reading * 10 ^ modifier)
                shown = shown (units == 2 ? " C" : units == 5 ? " V" : "")
            }
            printf "    %-28s %-17s %s\n", name, shown, state
            any = 1; name = id = reading = state = ""; units = modifier = 0
        }
        /^$/ { flush(); next }
        key == "DeviceID" { id = unquote(val) }
        key == "Name" { name = unquote(val) }
        key == "CurrentReading" { reading = val }
        key == "CurrentState" { state = unquote(val) }
        key == "BaseUnits" { units = val }
        key == "UnitModifier" { modifier = val }
        END { flush() }
        '"$STACK_AWK_NONE"

    echo "  Live sensors (hwmon)           reading           limits            state"
    stack__instances HM_NumericSensor | awk "$STACK_AWK_COMMON"'
        function shown(value) {
            if (value == "") return "-"
            digits = units == 2 ? 1 : (modifier < 0 ? -modifier : 0)  # tenths of degrees
            text = sprintf("%.*f", digits, value * 10 ^ modifier)
            return text (units == 2 ? " C" : units == 5 ? " V" : units == 6 ? " A" : \
                         units == 7 ? " W" : units == 19 ? " RPM" : "")
        }
        function flush() {
            if (id == "") return
            limits = (low == "" ? "" : "low " shown(low)) (low != "" && high != "" ? ", " : "") \
                     (high == "" ? "" : "high " shown(high))
            printf "    %-28s %-17s %-17s %s\n", name, shown(reading), limits, state
            any = 1; id = name = reading = state = low = high = ""; units = modifier = 0
        }
        /^$/ { flush(); next }
        key == "DeviceID" { id = unquote(val) }
        key == "ElementName" { name = unquote(val) }
        key == "CurrentReading" { reading = val }
        key == "CurrentState" { state = unquote(val) }
        key == "BaseUnits" { units = val }
        key == "UnitModifier" { modifier = val }
        key == "LowerThresholdNonCritical" { low = val }
        key == "UpperThresholdCritical" { high = val }
        key == "UpperThresholdNonCritical" && high == "" { high = val }
        END { flush() }
        '"$STACK_AWK_NONE"
    stack__instances HM_BinarySensor | awk "$STACK_AWK_COMMON"'
        key == "ElementName" { name = unquote(val) }
        key == "CurrentState" { printf "    %-28s %s\n", name, unquote(val); any = 1 }
        '

    echo "  Doors"
    stack__instances HM_Door | awk "$STACK_AWK_COMMON"'
        key == "DeviceID" { id = unquote(val) }
        key == "Open" { printf "    chassis %-6s %s\n", id, (val == "TRUE" ? "open" : "closed"); any = 1 }
        '"$STACK_AWK_NONE"

    echo "  Configuration (HM_SMBIOSConfiguration)"
    stack__instances HM_SMBIOSConfiguration | awk "$STACK_AWK_COMMON"'
        /^$/ || key == "Name" { next }
        { printf "    %-26s %s\n", key, (val == "" ? "(none)" : val); any = 1 }
        '"$STACK_AWK_NONE"

    echo "  Controllers"
    for class in SM_IDEController SM_SCSIController SM_PCVideoController; do
        stack__instances "$class" | awk -v class="${class#SM_}" "$STACK_AWK_COMMON"'
            key == "Name" { name = unquote(val); gsub(/^ +| +$/, "", name)
                            printf "    %-20s %s\n", class, name; any = 1 }
            END { if (!any) printf "    %-20s none\n", class }'
    done

    echo "  Network adapters"
    stack__instances SM_NetworkAdapter | awk "$STACK_AWK_COMMON"'
        function flush() {
            if (id != "") printf "    %-10s MAC %-18s %s\n", id, mac, (addr == "" ? "-" : addr)
            id = mac = addr = ""
        }
        /^$/ { flush(); next }
        key == "DeviceID" { id = unquote(val); any = 1 }
        key == "MACAddress" { mac = unquote(val) }
        key == "NetworkAddresses" { addr = val; gsub(/"/, "", addr); gsub(/,/, " ", addr) }
        END { flush() }
        '"$STACK_AWK_NONE"
}

# --- what runs where, and what to do next --------------------------------

stack__pidtext() {  # NAME
    if stack__up "$1"; then
        printf 'pid %s' "$(stack__pid "$1")"
    else
        printf 'not running'
    fi
}

stack_print_banner() {
    local poll="every 10 s"
    [ -z "${SELTRAPD_POLL_MS:-}" ] || poll="every $SELTRAPD_POLL_MS ms"
    local receiver
    receiver="udp 127.0.0.1:162, received traps in $(stack__show "$STACK_TRAPS")"
    [ -z "$STACK_RECEIVER" ] || receiver="not running: $STACK_RECEIVER"
    local machine="an emulated rack server" serving
    serving="serving $(stack__show "$STACK_BUILD/images/server.dmi"), event log $(stack__show "$STACK_EVENT_LOG")"
    if [ "$STACK_MACHINE" = real ]; then
        machine="this machine's own table and event log"
        serving="serving this machine's SMBIOS table, event log: $(stack__driver_event_log)"
    fi
    echo
    echo "hwmon-agent runs on $machine (working directory $(stack__show "$STACK_DIR")/):"
    printf '  %-10s %-10s %s\n' \
        smbiosdrv "$(stack__pidtext smbiosdrv)" "$(stack__show "$STACK_DEVICE") $serving" \
        snmptrapd "$(stack__pidtext snmptrapd)" "$receiver" \
        cimserver "$(stack__pidtext cimserver)" \
        "http://127.0.0.1:$STACK_PORT with libhwmonprov, libctrlprov, libnicprov; /metrics; https://127.0.0.1:$STACK_HTTPS_PORT" \
        seltrapd "$(stack__pidtext seltrapd)" \
        "polls the event log and the hwmon sensors $poll, traps to 127.0.0.1:162" \
        pwrctld "$(stack__pidtext pwrctld)" \
        "power-control calendar; stand-in poweroff/reboot log to $(stack__show "$STACK_POWER_LOG")"
    echo "  Logs: $(stack__show "$STACK_LOGS")/NAME.log   HWMON_ROOT=$(stack__show "$STACK_ROOT")"
    echo "  PEGASUS_HOME=$(stack__show "$STACK_HOME") (its repository is also pwrctld's)"
    echo "  CIM user $STACK_USER, password $STACK_PASSWORD (reads and changes everything)"
    echo "  CIM user $STACK_READER, password $STACK_READER_PASSWORD (reads everything, changes nothing)"
    echo "  The passwords are shown only now; only their hashes are stored (cimuser, cimauth)"
    echo
}

# How a new event-log entry comes about, and where its trap shows.
stack__event_log_hint() {  # SMBIOS_IMAGE
    local log
    if [ "$STACK_MACHINE" != real ]; then
        echo "Add an event-log entry (a system-limit event); its trap arrives at the next poll:"
        echo "  $1 log append $(stack__show "$STACK_EVENT_LOG") 0x10 \$(date '+%Y-%m-%d %H:%M:%S') 11 00 00 00"
        echo "  tail -f $(stack__show "$STACK_TRAPS")"
        return
    fi
    log=$(stack__driver_event_log)
    case $log in
        none:*)
            echo "This machine's event log cannot be forwarded: ${log#none: }." ;;
        *)
            echo "Entries the firmware adds to this machine's event log ($log) are sent at the next poll:"
            echo "  tail -f $(stack__show "$STACK_TRAPS")" ;;
    esac
}

# The commands a console would run, with this run's address and login.
stack_print_guide() {  # STOP_HINT
    local cimv2 dravon config pwrctld smbios_image
    cimv2=$(stack_url root/cimv2)
    dravon=$(stack_url root/dravon)
    config="'$cimv2:$STACK_CONFIG_PATH'"
    pwrctld=$(stack__pid pwrctld)
    smbios_image=$(stack__show "$STACK_BUILD/bin/smbios-image")
    cat <<EOF
Query it with wbemcli (from another terminal):
  wbemcli ei '$cimv2:HM_TemperatureSensor'
      other classes: HM_VoltageSensor HM_Tachometer HM_NumericSensor HM_BinarySensor
      HM_Door HM_SMBIOSConfiguration
      SM_IDEController SM_SCSIController SM_PCVideoController SM_NetworkAdapter
  wbemcli -nl gi $config
  wbemcli -noverify ei 'https://$STACK_USER:$STACK_PASSWORD@127.0.0.1:$STACK_HTTPS_PORT/root/cimv2:HM_TemperatureSensor'
      the same over HTTPS (self-signed certificate in $(stack__show "$STACK_HOME")/server.pem)

Trap destinations: run-agent set 127.0.0.1 as a console does:
  wbemcli cm $config SetConfig.Flag=31
  wbemcli mi $config 'EventTrapAddress="127.0.0.1"'
  wbemcli cm $config SetConfig.Flag=4
  wbemcli cm $config TestTrap
      sends a test trap to every destination now

$(stack__event_log_hint "$smbios_image")

Raise a live reading: the CPU package (critical above 90 C) to 95 C; its
threshold trap arrives at the next poll, and /metrics shows the new value:
  echo 95000 > $(stack__show "$STACK_ROOT")/sys/class/hwmon/hwmon0/temp1_input
  tail -f $(stack__show "$STACK_TRAPS")
  curl -s -u $STACK_USER:$STACK_PASSWORD http://127.0.0.1:$STACK_PORT/metrics | grep 'temp_celsius{chip="platform_coretemp_0",sensor="temp1"}'
  echo 45000 > $(stack__show "$STACK_ROOT")/sys/class/hwmon/hwmon0/temp1_input
      back to normal: one more trap

Add a calendar entry (power off a minute from now), then have pwrctld reload:
  wbemcli ci '$dravon:SM_PowerControlCalendar.InstanceID="demo-1"' "InstanceID=\"demo-1\",ActionType=1,ActionPointType=1,ActionPoint=\$((\$(date +%s) + 60))"
  kill -USR1 $pwrctld
      the stand-in poweroff records its run in $(stack__show "$STACK_POWER_LOG");
      the availability record: wbemcli ei '$dravon:SM_AvailibityHist'

$1
EOF
}
