#!/usr/bin/env bash
# A VST3 module that links can still carry undefined symbols; the host would fail to load it.
set -euo pipefail
bundle=$1
so=$(find "$bundle/Contents" -name '*.so' | head -n 1)
[ -n "$so" ] || { echo "no .so inside $bundle"; exit 1; }
out=$(ldd -r "$so" 2>&1)
if grep -q 'undefined symbol' <<<"$out"; then
    grep 'undefined symbol' <<<"$out" | head -n 20
    exit 1
fi
echo "no undefined symbols in $so"
