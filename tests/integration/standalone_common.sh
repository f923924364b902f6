# Sourced by the scripts that run the real programs: a temporary folder, the processes a scenario
# starts (programs and clients in pids, an X server, a JACK server), all ended on any exit, and
# fail, which shows the end of every log the scenario wrote.
tmp=$(mktemp -d)
pids=() xvfb_pid= jack_pid=
# Ends a server with SIGTERM, and with SIGKILL when it has not ended 10 s later (a hung one).
end_gently() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    # A JACK server ended with SIGKILL keeps its slot in the machine's server registry: stop it gently.
    [ -n "$jack_pid" ] && end_gently "$jack_pid"
    [ -n "$xvfb_pid" ] && end_gently "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
# A stacks log is shown whole.
fail() {
    echo "FAIL: $*"
    for log in "$tmp"/*.log; do
        echo "--- $log"
        case "$log" in *stacks.log) head -n 400 "$log" ;; *) tail -n 20 "$log" ;; esac
    done
    exit 1
}
# Starts an X server of its own on the first free display at the screen size (WxH) and exports
# DISPLAY.
start_private_xvfb() {
    for n in $(seq 150 250); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
        xvfb_pid=$!
        sleep 0.5
        if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; return 0; fi
        xvfb_pid=
    done
    fail "could not start Xvfb"
}
# Prints the id of a visible window of program PID whose title matches PATTERN, waiting up to 60 s
# on a loaded machine; fails at once when the program has ended.
wait_window() {
    local pattern=$1 pid=$2 wid
    for _ in $(seq 1 300); do
        wid=$(xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null | head -n 1)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}
# Runs a JACK tool (jack_lsp, jack_wait...) for at most 10 s (then SIGTERM, and SIGKILL 5 s later). In CI a tool once waited on the
# server for good; the first time one does, the stacks of the server and of every process the
# scenario started are kept in a log that a failure shows.
jack_tool() {
    timeout -k 5 10 "$@"
    local status=$?
    if { [ $status -eq 124 ] || [ $status -eq 137 ]; } && [ ! -e "$tmp/jack-stacks.log" ]; then
        echo "$* did not answer within 10 s" >"$tmp/jack-stacks.log"
        write_stacks "$tmp/jack-stacks.log" "$jack_pid" "${pids[@]}"
    fi
    return $status
}
# Starts a JACK server on the dummy driver under a name no other test sees; the programs open it
# without starting a server themselves. JACK runs only a few servers on a machine at once: while
# other tests' servers take every place, it waits for one.
start_private_jack() {
    export JACK_DEFAULT_SERVER=$1
    for _ in $(seq 30); do
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$tmp/jack.log" 2>&1 &
        jack_pid=$!
        # Up once a client reaches it; a server that found no free place ends at once.
        for _ in $(seq 100); do
            kill -0 "$jack_pid" 2>/dev/null || break
            [ "$(jack_tool jack_wait -c 2>/dev/null)" = running ] && return 0
            sleep 0.1
        done
        kill "$jack_pid" 2>/dev/null
        wait "$jack_pid" 2>/dev/null
        jack_pid=
        grep -q "Too many servers" "$tmp/jack.log" || break
        sleep 1
    done
    fail "jackd did not start"
}
# Writes the stacks of every thread of the processes PID... to FILE (when gdb is there): what a
# hung run was waiting on.
write_stacks() {
    local file=$1 pid
    shift
    for pid in "$@"; do
        [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || continue
        echo "--- $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline")" >>"$file"
        if command -v gdb >/dev/null; then
            timeout -k 5 30 gdb -batch -nx -p "$pid" -ex "thread apply all bt 20" >>"$file" 2>&1
        else
            echo "(no gdb)" >>"$file"
        fi
    done
}
