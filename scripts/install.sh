#!/usr/bin/env bash
# Installs what is missing, builds the plug-in (Release), installs the VST3
# bundle into ~/.vst3 and shows what a host sees when it loads it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

kavri_install_packages
kavri_fetch_fonts
kavri_build "$KAVRI_ROOT/build"

bundle_name="Orvena Multiband Compressor.vst3"
built="$KAVRI_ROOT/build/Kavri_artefacts/Release/VST3/$bundle_name"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle_name"
cp -R "$built" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/$bundle_name"
echo

"$KAVRI_ROOT/build/tools/velko_host" info "$HOME/.vst3/$bundle_name"
