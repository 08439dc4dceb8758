#!/usr/bin/env bash
# The main job, end to end on Linux: builds the Windows installer stub, the
# uninstaller and the sample screen saver (mingw-w64), builds the packer and
# the uninstall runner, packs the sample saver with a text, a companion file
# and two media files that play (a WAV and a MIDI file) into one installer
# (which carries the project's uninstaller), lists it, runs it whole on the simulated Windows machine
# (saverpack try), accepting every question, and then runs the uninstall
# command it registered on the same machine, answering Yes and OK; after each
# run, what it left behind. Installs what it needs on a fresh Debian machine
# (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ g++-mingw-w64-i686 libcli11-dev libtomlplusplus-dev
  nlohmann-json3-dev)
bash scripts/install_packages.sh "${packages[@]}"

# The release build builds the Windows programs too (with mingw-w64), here in
# build/windows, where the README's Windows build puts them.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSAVERKIT_TESTS=OFF \
  -DSAVERKIT_WINDOWS_BUILD_DIR="$PWD/build/windows" > /dev/null
cmake --build build/release > /dev/null

demo=build/demo
rm -rf "$demo"
# The text, the companion file and two small media files that play.
bash scripts/demo_files.sh "$demo/files"

installer="$demo/aquarium-setup.exe"
echo "== saverpack build"
build/release/packer/saverpack build --stub build/windows/shell/saverkit-setup-stub.exe \
  --title Aquarium --text "$demo/files/licence.txt" \
  --saver build/windows/saver/saverkit-sample.scr --companion "$demo/files/Aquarium.dat" \
  --media "$demo/files/reef.wav" --media "$demo/files/shark.mid" -o "$installer"
echo
echo "== saverpack list"
build/release/packer/saverpack list "$installer"
echo
echo "== saverpack try (accepting every question)"
build/release/packer/saverpack try "$installer" --machine "$demo/machine" \
  --answer ok --answer ok --answer ok --answer ok
echo
echo "== saver-uninstall-run (Yes, then OK)"
build/release/runner/saver-uninstall-run Aquarium --machine "$demo/machine" \
  --answer yes --answer ok
