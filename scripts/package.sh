#!/usr/bin/env bash
# Builds saverkit's Debian package from nothing: the release build with the
# Windows programs (mingw-w64), then CPack, which writes
# build/release/saverkit_VERSION_ARCH.deb. Installs what it needs on a fresh
# Debian machine (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ g++-mingw-w64-i686 libcli11-dev libtomlplusplus-dev
  nlohmann-json3-dev dpkg-dev)
bash scripts/install_packages.sh "${packages[@]}"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSAVERKIT_TESTS=OFF > /dev/null
cmake --build build/release > /dev/null
rm -f build/release/saverkit_*.deb
(cd build/release && cpack -G DEB > /dev/null)
ls build/release/saverkit_*.deb
