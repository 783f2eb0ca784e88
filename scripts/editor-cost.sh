#!/usr/bin/env bash
# usage: scripts/editor-cost.sh [--build DIR] [--bundle PATH]... [--runs N] [--scales "1 2"] [--settle MS]
#
# Measures what the open editor costs, in % of one core: the test host's `cpu 10` with
# the editor open minus the same with it closed, in the same host process with the same
# audio, idle (transport stopped, silence, after the traces have fallen) and playing
# (the host's test programme), at each display scale; the median of --runs runs
# (default 3). Needs a Release build (default DIR: build) for the host and, unless
# --bundle is given, its bundle. Several --bundle options (say a build of main and one
# of a branch) are measured in turns, run by run, so that the machine's load weighs on
# each alike. Runs each session under scripts/xvfb-run.sh.
# A measurement tool for people, not a test: figures vary with the machine's load.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
bundles=()
runs=3
scales="1 2"
settle=25000    # ms after the transport stops: the peak-hold curves fall at 9 dB/s

while [ $# -gt 0 ]; do
    case "$1" in
        --build)  build="$2"; shift 2 ;;
        --bundle) bundles+=("$2"); shift 2 ;;
        --runs)   runs="$2"; shift 2 ;;
        --scales) scales="$2"; shift 2 ;;
        --settle) settle="$2"; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "editor-cost.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

host="$build/tools/velko_host"
[ ${#bundles[@]} -gt 0 ] || bundles=("$build/Kavri_artefacts/Release/VST3/Orvena Multiband Compressor.vst3")
[ -x "$host" ] || { echo "editor-cost.sh: no test host at $host (build Release first)" >&2; exit 1; }
for bundle in "${bundles[@]}"; do
    [ -d "$bundle" ] || { echo "editor-cost.sh: no bundle at $bundle" >&2; exit 1; }
done

# One session measures four states, in this order: open and playing, open and idle,
# closed and idle, closed and playing.
steps="play on; wait 3000; cpu 10; play off; wait $settle; cpu 10; close; wait 500; cpu 10; play on; wait 2000; cpu 10"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work="$(mktemp -d "${TMPDIR:-/tmp}/editor-cost.XXXXXX")"
trap 'rm -rf "$work"' EXIT

for b in "${!bundles[@]}"; do
    echo "bundle $((b + 1)): ${bundles[$b]}"
done
echo "runs: $runs, cpu 10 per state; on a shared machine the figures move with its load"

for scale in $scales; do
    # A screen large enough for the editor at this scale.
    screen="$((960 * scale + 200))x$((640 * scale + 200))x24"

    for run in $(seq 1 "$runs"); do
        for b in "${!bundles[@]}"; do
            out="$work/b$b-s$scale-r$run.txt"
            XVFB_SCREEN="$screen" "$root/scripts/xvfb-run.sh" "$host" editor "${bundles[$b]}" --scale "$scale" --steps "$steps" >"$out"
            # editor= and mainThread= of the four cpu records, in step order.
            awk -F'\t' '$1 == "cpu" { e = m = ""; for (i = 2; i <= NF; ++i) { split ($i, kv, "="); if (kv[1] == "editor") e = kv[2]; if (kv[1] == "mainThread") m = kv[2] } print e, m }' \
                "$out" >"$out.cpu"
            [ "$(wc -l <"$out.cpu")" -eq 4 ] || { echo "editor-cost.sh: run $run at ${scale}x gave no four cpu records:" >&2; cat "$out" >&2; exit 1; }

            read -r playOpen playOpenMain <<<"$(sed -n 1p "$out.cpu")"
            read -r idleOpen idleOpenMain <<<"$(sed -n 2p "$out.cpu")"
            read -r idleClosed idleClosedMain <<<"$(sed -n 3p "$out.cpu")"
            read -r playClosed playClosedMain <<<"$(sed -n 4p "$out.cpu")"
            base="$work/b$b-s$scale"
            awk -v a="$idleOpen" -v b="$idleClosed" 'BEGIN { printf "%.2f\n", a - b }' >>"$base-idle"
            awk -v a="$playOpen" -v b="$playClosed" 'BEGIN { printf "%.2f\n", a - b }' >>"$base-play"
            awk -v a="$idleOpenMain" -v b="$idleClosedMain" 'BEGIN { printf "%.2f\n", a - b }' >>"$base-idle-main"
            awk -v a="$playOpenMain" -v b="$playClosedMain" 'BEGIN { printf "%.2f\n", a - b }' >>"$base-play-main"
            echo "  bundle $((b + 1)) ${scale}x run $run: idle open $idleOpen closed $idleClosed;" \
                 "playing open $playOpen closed $playClosed (% of one core)"
        done
    done

    for b in "${!bundles[@]}"; do
        base="$work/b$b-s$scale"
        echo "bundle $((b + 1)) ${scale}x editor cost (open minus closed, median of $runs):" \
             "idle $(median <"$base-idle") % (message thread $(median <"$base-idle-main") %)," \
             "playing $(median <"$base-play") % (message thread $(median <"$base-play-main") %)"
    done
done
