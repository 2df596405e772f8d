#!/bin/bash
# run.sh: builds the libFuzzer harnesses (build-fuzz, clang), prepares their seed corpora, replays
# the regression inputs and fuzzes each harness for the given seconds (default 60).
# Exits non-zero when any harness finds a crash, a failed check, a leak, a timeout or an OOM.
set -uo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMIRA_FUZZ_BUILD:-$root/build-fuzz}
harnesses=(settings results pack jpeg wave)

"$root/scripts/install-deps.sh" fuzz

if [ ! -f "$build/CMakeCache.txt" ]; then
    mkdir -p "$build"
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_UNITY_BUILD=ON -DVELMIRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
fi
cmake --build "$build" -j2 --target fuzz_all >"$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log" >&2; echo "fuzz build failed; log $build/build.log" >&2; exit 1; }
"$build/fuzz/fuzz_seeds" "$build/play" "$root/fuzz" "$build" || exit 1

# An allocation of 2000 MB or more fails, as without overcommit, and the code must cope; below
# libFuzzer's own limit of 2048 MB.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=2000:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
common=(-timeout=10 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1)

options() {
    case $1 in
        settings) echo -max_len=8192 ;;  # lines across the reader's 4096-byte refill
        results) echo -max_len=16000 ;; # past 200 records
        pack) echo -max_len=40000 ;;     # the built pack
        jpeg | wave) echo -max_len=16384 ;;
    esac
    [ -f "$root/fuzz/$1.dict" ] && echo "-dict=$root/fuzz/$1.dict"
}

failed=0
mkdir -p "$build/logs" "$build/artifacts"

# The regression inputs (fuzz/regressions/<harness>/*.hex) run once each, with VELMIRA_FUZZ_REPLAY
# set: a harness may leave an open bug's inputs out of its search, never out of a replay. "open-"
# cases show a bug not fixed yet: they are expected to fail; passing means dropping the "open-".
replay() {
    local name=$1 input case log
    for input in "$build/regressions-$name"/*; do
        [ -f "$input" ] || continue
        case=$(basename "$input")
        log=$build/logs/$name-$case.log
        if VELMIRA_FUZZ_REPLAY=1 "$build/fuzz/fuzz_$name" "${common[@]}" "$input" >"$log" 2>&1; then
            case $case in
                open-*) echo "fuzz_$name: $case passes now; drop \"open-\" from its name"; failed=1 ;;
            esac
        else
            case $case in
                open-*) echo "fuzz_$name: $case still fails, as expected (open bug): $(grep -m1 '^SUMMARY' "$log")" ;;
                *) echo "fuzz_$name: regression $case FAILED; log $log"; failed=1 ;;
            esac
        fi
    done
}

# One harness: its replay, then its search; its lines go to $build/logs/<name>.summary, and its
# exit status says whether it found anything.
fuzzOne() {
    local name=$1 binary=$build/fuzz/fuzz_$1 log=$build/logs/$1.log rc runs took extra
    failed=0
    replay "$name"
    mkdir -p "$build/corpus-$name" "$build/artifacts/$name"
    mapfile -t extra < <(options "$name")
    "$binary" "${common[@]}" "${extra[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$build/artifacts/$name/" "$build/corpus-$name" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    if [ "$rc" -eq 0 ]; then
        echo "fuzz_$name: ${runs:-?} executions in ${took:-?} s, nothing found"
    else
        echo "fuzz_$name: FAILED (exit $rc) after ${runs:-?} executions; log $log"
        grep -E "^==[0-9]+==ERROR|FUZZ_CHECK|runtime error|^SUMMARY|Test unit written" "$log" | head -5
        failed=1
    fi
    return $failed
}

# The harnesses run side by side, one a core: each still fuzzes for its own seconds.
running=0
for name in "${harnesses[@]}"; do
    if ((running >= $(nproc))); then
        wait -n || failed=1
        running=$((running - 1))
    fi
    fuzzOne "$name" >"$build/logs/$name.summary" 2>&1 &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
for name in "${harnesses[@]}"; do
    cat "$build/logs/$name.summary"
done
exit $failed
