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
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

grep -h '^beyond the bound' "$logs"/*.log || true
grep -h ' cases from seed ' "$logs"/*.log
grep -h ' cases from seed ' "$logs"/*.log | sed 's/.*worst peak \([0-9.e+-]*\) .*/\1/' | sort -g | tail -n 1 | sed 's/^/worst peak over amplitude and static gain: /'
grep -h -A3 'Failure' "$logs"/*.log || true
exit $status
