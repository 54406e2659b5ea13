#!/usr/bin/env bash
# Builds every libFuzzer target with clang (address and undefined-behaviour sanitizers) and
# runs each for MINUTES (default 10) on one core, starting from its corpus in
# fuzz/corpus/<target>/. New inputs go to a scratch corpus; with --merge they are minimised
# into the committed corpus afterwards. Crashing inputs and the run's log land in
# fuzz/findings/<target>/.
# Prints one line per target: executions, executions per second, new corpus entries, findings.
#
#   bash fuzz/run.sh [MINUTES] [--merge] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

minutes=10
merge=0
targets=()
for arg in "$@"; do
    case "$arg" in
        --merge) merge=1 ;;
        [0-9]*) minutes=$arg ;;
        *) targets+=("$arg") ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DTOVANA_BUILD_FUZZ=ON -DTOVANA_BUILD_TESTS=OFF \
      -DTOVANA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seconds=$((minutes * 60))
status=0
printf '%-22s %12s %10s %8s %9s\n' target executions exec/s "new" findings
for t in "${targets[@]}"; do
    binary=$(find build-fuzz/fuzz -type f -name "$t" -perm -u+x | head -n 1)
    if [ -z "$binary" ]; then
        echo "no fuzz target $t" >&2
        status=1
        continue
    fi
    mkdir -p "$scratch/$t" "fuzz/findings/$t"
    log="fuzz/findings/$t/run.log"
    before=$(find "$scratch/$t" -type f | wc -l)
    # -timeout: an input that runs longer than 10 s is a finding (a hang).
    (cd "fuzz/findings/$t" && nice -n 10 "$root/$binary" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=4096 -max_len=16384 -print_final_stats=1 \
        "$scratch/$t" "$root/fuzz/corpus/$t") >"$log" 2>&1 || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    added=$(( $(find "$scratch/$t" -type f | wc -l) - before ))
    findings=$(find "fuzz/findings/$t" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
    printf '%-22s %12s %10s %8s %9s\n' "$t" "${runs:-?}" "${rate:-?}" "$added" "$findings"
    if [ "$findings" -gt 0 ] || [ -z "$runs" ]; then
        status=1
        tail -n 40 "$log" >&2
    fi
    if [ "$merge" -eq 1 ]; then
        mkdir -p "$scratch/$t.min"
        "$root/$binary" -merge=1 -max_len=16384 "$scratch/$t.min" "$root/fuzz/corpus/$t" "$scratch/$t" \
            >/dev/null 2>&1
        rm -f "fuzz/corpus/$t"/*
        cp "$scratch/$t.min"/* "fuzz/corpus/$t"/
    fi
done
exit $status
