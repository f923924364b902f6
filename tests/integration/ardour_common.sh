# Sourced by the scripts that run Ardour headless.

# ardour_prepare BUNDLE...: skips the test (77) when Ardour is missing; otherwise makes $tmp (gone at
# exit unless KEEP is set), an Ardour configuration of its own in it, and a VST3 folder $tmp/vst3
# with copies of the bundles, scanned.
ardour_prepare() {
    local scanner=/usr/lib/ardour7/ardour-vst3-scanner bundle
    if [ ! -x "$scanner" ] || ! command -v ardour7-lua > /dev/null || ! command -v ardour7-export > /dev/null; then
        echo "SKIP: Ardour 7 is not installed (package ardour)"
        exit 77
    fi
    tmp=$(mktemp -d)
    trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
    export XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
    mkdir -p "$tmp/vst3" "$XDG_CONFIG_HOME/ardour7"
    # Keep the build times: Ardour takes a cache entry no newer than its bundle for a stale one.
    cp -rp "$@" "$tmp/vst3/"
    # Ardour takes plug-ins only from its scan cache, keyed by the bundle's absolute path.
    for bundle in "$tmp"/vst3/*.vst3; do
        LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$bundle" > /dev/null
    done
    cat > "$XDG_CONFIG_HOME/ardour7/config" << XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="plugin-path-vst3" value="$tmp/vst3"/></Config></Ardour>
XML
}

# ardour_export SESSION_FOLDER SNAPSHOT SECONDS [LOG...]: renders the session to $tmp/out.wav as
# 32-bit float. Ardour's export tool fails by itself now and then, with no plug-in in the session
# as well (measured here: about one render in six stalls with the file at its bare header, and one
# in sixteen aborts in the tool's own teardown with a heap error), and more often on a busy machine.
# A render that writes nothing past the header for 15 s after it opened the file has stalled, and
# a render the tool itself aborts or crashes is tried again too, with the plug-ins' logs cleared
# first; a fault of the plug-in fails every attempt and so still fails the test.
ardour_export() {
    local folder=$1 snapshot=$2 seconds=$3 attempt status pid idle
    shift 3
    for attempt in 1 2 3 4 5; do
        rm -f "$@" "$tmp/out.wav"
        timeout -k 5 "$seconds" ardour7-export -b float -o "$tmp/out.wav" "$folder" "$snapshot" \
            > "$tmp/export.log" 2>&1 < /dev/null &
        pid=$! idle=0
        while kill -0 "$pid" 2> /dev/null; do
            sleep 0.5
            if [ -f "$tmp/out.wav" ] && [ "$(stat -c %s "$tmp/out.wav")" -le 88 ]; then
                idle=$((idle + 1))
                [ "$idle" -ge 30 ] && { kill "$pid" 2> /dev/null; break; }
            fi
        done
        status=0
        wait "$pid" || status=$?
        [ "$idle" -ge 30 ] && status=124
        [ "$status" -eq 0 ] && return 0
        if [ "$attempt" -lt 5 ] && { [ "$status" -eq 124 ] || [ "$status" -gt 128 ]; }; then
            echo "ardour7-export stalled or crashed ($status, $(tail -c 120 "$tmp/export.log" | tr '\n' ' ')); trying again"
            continue
        fi
        cat "$tmp/export.log"
        echo "ardour7-export failed ($status)"
        exit 1
    done
}
