#!/bin/bash
# Checks that every tracked C++ source keeps the style in .clang-format: clang-format
# reports each line it would change and the check fails on the first file that differs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror --style=file
