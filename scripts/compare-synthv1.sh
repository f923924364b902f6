#!/usr/bin/env bash
# Measures what Velmora.vst3 costs against synthv1 (LV2, default patch) playing the same strum in one
# run: E major on six strings, down-strummed every eighth note at 120 bpm, 48 kHz, blocks of 512, on
# one core. Velmora plays the strum from its own stream, set through its saved state, once with its
# default sound and effects and once with every effect stage on; synthv1 gets the same notes as
# MIDI. Each figure is the median of three interleaved rounds, in CPU seconds per audio second.
# Not part of CI; it needs liblilv-dev, lv2-dev and synthv1-lv2.
#   scripts/compare-synthv1.sh [build dir]
# Environment: CORE (the core to run on; default the last), WARMUP_S (2), MEASURED_S (20),
# WAV_DIR (when set, four seconds of each instrument are written there to listen to), BASELINE_VST3
# (a copy of an earlier Velmora.vst3 bundle: measured in the same rounds, as "baseline" rows).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${CORE:-$(($(nproc) - 1))}
warmup=${WARMUP_S:-2}
measured=${MEASURED_S:-20}
synthv1=http://synthv1.sourceforge.net/lv2

for package in liblilv-dev lv2-dev synthv1-lv2; do
    dpkg -s "$package" > /dev/null 2>&1 || { echo "$package is missing: apt-get install liblilv-dev lv2-dev synthv1-lv2" >&2; exit 1; }
done
[ -d "$build" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
# A build directory configured before lilv was installed has no LV2 timer yet.
cmake "$build" > /dev/null
nice cmake --build "$build" --target Velmora_VST3 velmora_strum_state velmora_vst3_timer velmora_lv2_timer

plugin=$build/Velmora_artefacts/Release/VST3/Velmora.vst3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every stage of the effects chain on, each where it works hardest (the instrument effects benchmark's
# settings, without its heavier voice sections).
every_effect=(fx_mo_on=1 fx_mo_breath=40 fx_sw_voicing=1 fx_ph_depth=60 fx_cr_on=1 fx_cr_crush=40
    fx_cr_tape=50 fx_cr_drive=50 fx_sh_amt=40 fx_ch_on=1 fx_en_on=1 fx_dl_on=1 fx_dl_wow=60 fx_tx_on=1
    fx_rv_on=1 fx_rv_mode=1 fx_rv_smear=80 fx_rv_tune=60 fx_wb_on=1 fx_du_on=1 fx_du_follow=1)
"$build/bench/velmora_strum_state" "$work/default.state"
"$build/bench/velmora_strum_state" "$work/every-effect.state" "${every_effect[@]}"

wav() { [ -n "${WAV_DIR:-}" ] && [ "$2" = 1 ] && mkdir -p "$WAV_DIR" && echo "$WAV_DIR/$1.wav" || true; }
measure() { # name round command...
    local name=$1 round=$2
    shift 2
    local out
    out=$(taskset -c "$core" "$@" $(wav "$name" "$round") 2> "$work/$name.err") || { cat "$work/$name.err" >&2; exit 1; }
    echo "$out" | awk -v n="$name" '$1 == "cpu_s_per_audio_s" { c = $2 } $1 == "rms_dbfs" { r = $2 }
        END { printf "%s %s %s\n", n, c, r }' >> "$work/figures"
}

echo "core $core, ${warmup} s warm-up, ${measured} s measured per run, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in 1 2 3; do
    measure velmora "$round" "$build/bench/velmora_vst3_timer" "$plugin" "$work/default.state" "$warmup" "$measured"
    measure velmora-every-effect "$round" "$build/bench/velmora_vst3_timer" "$plugin" "$work/every-effect.state" "$warmup" "$measured"
    measure synthv1 "$round" "$build/bench/velmora_lv2_timer" "$synthv1" "$warmup" "$measured"
    if [ -n "${BASELINE_VST3:-}" ]; then
        measure baseline "$round" "$build/bench/velmora_vst3_timer" "$BASELINE_VST3" "$work/default.state" "$warmup" "$measured"
        measure baseline-every-effect "$round" "$build/bench/velmora_vst3_timer" "$BASELINE_VST3" "$work/every-effect.state" "$warmup" "$measured"
    fi
done

awk '{ cost[$1] = cost[$1] " " $2; level[$1] = $3 }
     END {
         n = split ("velmora velmora-every-effect synthv1" ("baseline" in cost ? " baseline baseline-every-effect" : ""), names, " ")
         for (i = 1; i <= n; ++i) {
             split (substr (cost[names[i]], 2), c, " ")
             # median of three
             for (a = 1; a <= 3; ++a) for (b = a + 1; b <= 3; ++b) if (c[b] < c[a]) { t = c[a]; c[a] = c[b]; c[b] = t }
             median[names[i]] = c[2]; low[names[i]] = c[1]; high[names[i]] = c[3]
         }
         printf "%-22s %10s %12s %10s %9s\n", "instrument", "CPU s/s", "rounds", "x synthv1", "level dB"
         for (i = 1; i <= n; ++i)
             printf "%-22s %10.4f %5.4f-%.4f %10.2f %9.1f\n", names[i], median[names[i]], low[names[i]], high[names[i]],
                    median[names[i]] / median["synthv1"], level[names[i]]
     }' "$work/figures"
