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
# 32-bit float. The export now and then stalls after it starts writing (seen about once in six runs
# here): a stalled render is ended and tried again, with the logs the plug-ins write cleared first.
ardour_export() {
    local folder=$1 snapshot=$2 seconds=$3 attempt status
    shift 3
    for attempt in 1 2 3; do
        rm -f "$@"
        timeout -k 5 "$seconds" ardour7-export -b float -o "$tmp/out.wav" "$folder" "$snapshot" \
            > "$tmp/export.log" 2>&1 < /dev/null && return 0
        status=$?
        [ "$status" -eq 124 ] && [ "$attempt" -lt 3 ] && { echo "ardour7-export stalled; trying again"; continue; }
        cat "$tmp/export.log"
        echo "ardour7-export failed ($status)"
        exit 1
    done
}
