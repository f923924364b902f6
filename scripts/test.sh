#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a release build
# (with the deliverables checked in real hosts), once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threading stress tests (named *Stress*) under
# ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Lets the compiler cache serve JUCE's modules to every build folder and checkout. The core module
# stamps its compile time into the binary, which would make it miss the cache in every build
# folder; the stamp of whichever build compiled it first does as well.
export CCACHE_BASEDIR=$PWD
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros

status=0
summary=$(mktemp)
clock=$(mktemp)
trap 'rm -f "$summary" "$clock"' EXIT

# Each stage's wall-clock time and the processor time of everything it ran (the compilers' and
# the tests'), which a busy machine does not inflate: CI's time limit is watched with these.
stage_name= stage_wall=0 stage_cpu=0
stage() {
    # 'times' runs in this shell: a subshell would know no children's times.
    times > "$clock"
    local cpu
    cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$clock")
    [ -n "$stage_name" ] && printf 'stage %s: %d s wall, %d s processor\n' "$stage_name" \
        $((SECONDS - stage_wall)) $((cpu - stage_cpu)) >> "$summary"
    stage_name=$1 stage_wall=$SECONDS stage_cpu=$cpu
}

scripts/install-deps.sh || exit 1
stage release
# Each GoogleTest suite runs in one process (a CTest test per suite; its output names a failing
# case): most of a one-case process's time goes into starting it.
scripts/build.sh -DVELMORA_TEST_PER_SUITE=ON || exit 1
# One test more than there are processors: the programs' and hosts' tests spend much of their time
# waiting for windows, servers and transports, which left a processor idle (on two cores the
# release tests took 181 s against 204 s with one test per processor). The clock test, which
# times notes against a server that is not real-time here, runs alone (see integration/).
run_ctest() {
    local dir=$1 no_tests=$2
    shift 2
    (cd "$dir" && ctest --output-on-failure --no-tests="$no_tests" -j "$((jobs + 1))" "$@") | tee -a "$summary"
    return "${PIPESTATUS[0]}"
}

run_ctest build error || status=1

stage sanitize
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_SANITIZE=ON -DVELMORA_DELIVERABLES=OFF -DVELMORA_TEST_FIXTURES=ON -DVELMORA_BENCHMARKS=OFF \
    -DVELMORA_TEST_PER_SUITE=ON || exit 1
cmake --build build-sanitize || exit 1
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 takes a plug-in's thread-local block
# (loaded with dlopen) that happens to start at one offset in its page for a block with an old
# glibc's header, and reads the two words before it as an address and a length; at exit the leak
# checker follows them and dies ("Tracer caught signal 11: addr=0xf80"), at random, after every
# test of the process has passed. Leaks are still found without the interception.
ASAN_OPTIONS=detect_leaks=1:detect_container_overflow=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build-sanitize error || status=1

# Only the files that hold stress tests are compiled here (and the test plug-ins they may host).
stage tsan
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_TSAN=ON -DVELMORA_DELIVERABLES=OFF -DVELMORA_TEST_FIXTURES=ON -DVELMORA_BENCHMARKS=OFF \
    -DVELMORA_ONLY_STRESS_TESTS=ON || exit 1
cmake --build build-tsan || exit 1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt run_ctest build-tsan ignore -R Stress || status=1
stage ""

# ctest closes each run with "N% tests passed, F tests failed out of T".
read -r passed failed < <(sed -n 's/.*tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\1 \2/p' "$summary" |
    awk '{ f += $1; t += $2 } END { print t - f, f }')
grep '^stage ' "$summary"
# The failures again at the very end, where a log cut to its tail still shows them: the failed
# CTest tests and, as a test may run a whole suite, the failed GoogleTest cases from their output.
# A stage's line follows its tests in the summary.
awk '/^[[:space:]]+[0-9]+ - .+ \((Skipped|Disabled)\)$/ { next }
     /^[[:space:]]+[0-9]+ - .+ \([^)]+\)$/ { sub (/^[[:space:]]+/, ""); f[n++] = $0 }
     /^\[  FAILED  \] [^ ,(]+\.[^ ,(]+/ { c = $4; sub (/,$/, "", c); if (!(c in seen)) { seen[c] = 1; cases[m++] = c } }
     /^stage / { split ($2, s, ":")
                 for (i = 0; i < n; ++i) print "failed in " s[1] ": " f[i]
                 for (i = 0; i < m; ++i) print "failed in " s[1] ": case " cases[i]
                 n = 0; m = 0; delete seen }' "$summary"
echo "tests: ${passed:-0} passed, ${failed:-0} failed"
exit $status
