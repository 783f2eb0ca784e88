#!/usr/bin/env bash
# The dynamic shelves' randomised search (tests/kavri/dsp/ShelfSearchTest.cpp) over far
# more cases than the test suite runs, in parallel shards on every core. Prints each
# case that goes beyond the bound, each shard's summary, and the worst case overall.
#
#   scripts/shelf-search.sh [cases (100000)] [first seed (1)] [build folder (build)]
set -euo pipefail
cd "$(dirname "$0")/.."

cases="${1:-100000}"
first="${2:-1}"
tests="${3:-build}/tests/kavri_dsp_tests"
[ -x "$tests" ] || { echo "no $tests: build the tests first (README, Building by hand)" >&2; exit 1; }

jobs="$(nproc)"
per=$(( (cases + jobs - 1) / jobs ))
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < jobs; ++i)); do
    KAVRI_SHELF_SEARCH_CASES="$per" KAVRI_SHELF_SEARCH_FIRST_SEED=$(( first + i * per )) \
        "$tests" --gtest_filter='DynamicShelvesSearch.*' > "$logs/$i.log" 2>&1 &
    pids+=("$!")
done

# A plain `wait` would report success whatever the shards found: wait for each.
status=0
exits=()
for pid in "${pids[@]}"; do
    code=0
    wait "$pid" || code=$?
    exits+=("$code")
    [ "$code" -eq 0 ] || status=1
done

# A shard that printed no summary searched nothing: it crashed, or the build has no
# search (gtest then runs no test and exits 0). Its log's end says which.
missing=0
for ((i = 0; i < jobs; ++i)); do
    if ! grep -q ' cases from seed ' "$logs/$i.log"; then
        missing=$(( missing + 1 ))
        code="${exits[$i]}"
        [ "$code" -gt 128 ] && code="$code (signal $(( code - 128 )))"
        echo "shard $i (seeds from $(( first + i * per ))) printed no summary, exit status $code; the end of its log:" >&2
        tail -n 20 "$logs/$i.log" | sed 's/^/    /' >&2
    fi
done

grep -h '^beyond the bound' "$logs"/*.log || true
grep -h ' cases from seed ' "$logs"/*.log || true
grep -h -A3 'Failure' "$logs"/*.log || true

if [ "$missing" -gt 0 ]; then
    echo "error: $missing of $jobs shards printed no summary; the search is incomplete" >&2
    exit 1
fi

grep -h ' cases from seed ' "$logs"/*.log | sed 's/.*worst peak \([0-9.e+-]*\) .*/\1/' | sort -g | tail -n 1 | sed 's/^/worst peak over amplitude and static gain: /'
exit $status
