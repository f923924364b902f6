#!/usr/bin/env bash
# Ardour's VST3 scanner as an independent host: it must load the bundle and see one instrument
# class with its category, version and buses.
set -euo pipefail
bundle=$(cd "$1" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
    echo "SKIP: Ardour's VST3 scanner is not installed (package ardour)"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$(XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    "$scanner" -f -v "$bundle" 2>&1) || { echo "$out"; exit 1; }
echo "$out"
cache=$(find "$tmp/cache" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "scanner wrote no cache file"; exit 1; }
cat "$cache"
name=$(basename "$bundle" .vst3)
grep -q "Class: 0 '$name' 'Audio Module Class'" <<<"$out"
grep -q "Class count: 2" <<<"$out"
grep -q "Component Controller Class" <<<"$out"
for attr in "name=\"$name\"" 'vendor="Brenwick"' 'version="0.77.4"' \
            'n_inputs="0"' 'n_outputs="2"' 'n_midi_inputs="1"'; do
    grep -q "$attr" "$cache" || { echo "missing $attr"; exit 1; }
done
if [ "$name" = "Velmora MIDI" ]; then midi_out=1 category="Instrument|Generator"; else midi_out=0 category="Instrument|Synth"; fi
grep -q "category=\"$category\"" "$cache" || { echo "expected category $category"; exit 1; }
grep -q "n_midi_outputs=\"$midi_out\"" "$cache" || { echo "expected $midi_out MIDI outputs"; exit 1; }
echo "Ardour scanned $name"
