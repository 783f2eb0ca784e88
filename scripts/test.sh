#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the unit and stress tests built with AddressSanitizer + UBSan, the threaded
# tests built with ThreadSanitizer, and last the Release build's full suite
# (unit, stress, end-to-end through the built bundle, window tests under Xvfb,
# and a smoke run of every benchmark, which asserts nothing about timing).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavri_install_packages
kavri_fetch_fonts

jobs="$(nproc)"
status=0

if [ "${KAVRI_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    kavri_build "$KAVRI_ROOT/build-asan" -DKAVRI_SANITIZE=address
    KAVRI_STRESS_SECONDS=2 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$KAVRI_ROOT/build-asan" --output-on-failure -j "$jobs" -L 'velko_plugin|velko_gui|kavri|stress' || status=1

    echo "== ThreadSanitizer build"
    kavri_build "$KAVRI_ROOT/build-tsan" -DKAVRI_SANITIZE=thread
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir "$KAVRI_ROOT/build-tsan" --output-on-failure -j "$jobs" -R Threaded --no-tests=error || status=1
fi

echo "== Release build"
kavri_build "$KAVRI_ROOT/build"
ctest --test-dir "$KAVRI_ROOT/build" --output-on-failure -j "$jobs" || status=1

exit $status
