# Sourced by the scripts that run the real programs: a temporary folder, the processes a scenario
# starts (programs and clients in pids, an X server, a JACK server), all ended on any exit, and
# fail, which shows the end of every log the scenario wrote.
tmp=$(mktemp -d)
pids=() xvfb_pid= jack_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    # A JACK server ended with SIGKILL keeps its slot in the machine's server registry: stop it gently.
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for log in "$tmp"/*.log; do echo "--- $log"; tail -n 20 "$log"; done; exit 1; }
