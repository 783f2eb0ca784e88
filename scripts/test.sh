#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the Release build (unit, end-to-end and window tests, the latter under Xvfb),
# then the unit and stress tests built with AddressSanitizer + UBSan and the
# threaded ones with ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavri_install_packages

jobs="$(nproc)"
status=0

echo "== Release build"
kavri_build "$KAVRI_ROOT/build"
ctest --test-dir "$KAVRI_ROOT/build" --output-on-failure -j "$jobs" || status=1

if [ "${KAVRI_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    kavri_build "$KAVRI_ROOT/build-asan" -DKAVRI_SANITIZE=address
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$KAVRI_ROOT/build-asan" --output-on-failure -j "$jobs" -L 'velko_plugin|kavri|stress' || status=1

    echo "== ThreadSanitizer build"
    kavri_build "$KAVRI_ROOT/build-tsan" -DKAVRI_SANITIZE=thread
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir "$KAVRI_ROOT/build-tsan" --output-on-failure -j "$jobs" -R Threaded || status=1
fi

exit $status
