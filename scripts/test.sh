#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the unit and stress tests built with AddressSanitizer + UBSan (with a host that closes
# the editor and unloads that build's bundle, where JUCE's assertions are live), the threaded
# tests built with ThreadSanitizer, and last the Release build's full suite
# (unit, stress, end-to-end through the built bundle, window tests under Xvfb,
# and a smoke run of every benchmark, which asserts nothing about timing).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavri_install_packages
kavri_fetch_fonts

jobs="$(nproc)"
status=0
failed_stages=()

# A stage's failures, recalled after the last stage: a log that shows only its
# end would otherwise hide which tests of an earlier stage failed, and why.
recall_failures() {
    local stage="$1" dir="$2"
    local list="$dir/Testing/Temporary/LastTestsFailed.log"
    echo "== $stage: failed tests"
    [ -f "$list" ] || { echo "(ctest left no list of failures)"; return; }
    while IFS=: read -r _ name; do
        echo "-- $name (last lines of its output)"
        awk -v want="Test: $name" '
            !inside && substr($0, length($0) - length(want) + 1) == want { inside = 1; next }
            inside && /^<end of output>$/ { exit }
            inside { print }' "$dir/Testing/Temporary/LastTest.log" | tail -n 40
    done < "$list"
}

if [ "${KAVRI_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    kavri_build "$KAVRI_ROOT/build-asan" -DKAVRI_SANITIZE=address
    KAVRI_STRESS_SECONDS=2 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$KAVRI_ROOT/build-asan" --output-on-failure -j "$jobs" -L 'velko_plugin|velko_gui|kavri|stress|asserts' \
        || { status=1; failed_stages+=("AddressSanitizer + UBSan:$KAVRI_ROOT/build-asan"); }

    echo "== ThreadSanitizer build"
    kavri_build "$KAVRI_ROOT/build-tsan" -DKAVRI_SANITIZE=thread
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir "$KAVRI_ROOT/build-tsan" --output-on-failure -j "$jobs" -R Threaded --no-tests=error \
        || { status=1; failed_stages+=("ThreadSanitizer:$KAVRI_ROOT/build-tsan"); }
fi

echo "== Release build"
kavri_build "$KAVRI_ROOT/build"
ctest --test-dir "$KAVRI_ROOT/build" --output-on-failure -j "$jobs" \
    || { status=1; failed_stages+=("Release:$KAVRI_ROOT/build"); }

for entry in "${failed_stages[@]}"; do
    recall_failures "${entry%%:*}" "${entry#*:}"
done
exit $status
