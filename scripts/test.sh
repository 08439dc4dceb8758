#!/usr/bin/env bash
# Builds everything from nothing and runs every test: the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, and a
# check that the tree is formatted. Installs what it needs on a fresh Debian
# machine (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev libcli11-dev libtomlplusplus-dev nlohmann-json3-dev
  clang-format python3 python3-jsonschema)
# The fuzz targets as libFuzzer programs, as the README builds them.
packages+=(clang libclang-rt-dev)
# The Windows end-to-end tests: the mingw-w64 cross compiler, 32-bit Wine on a
# virtual display, what Wine's media devices need to open WAV, MIDI and JPEG
# files (GStreamer and GL for i386), and ImageMagick for the screenshots.
packages+=(g++-mingw-w64-i686 wine wine32:i386 xvfb gstreamer1.0-plugins-base:i386
  gstreamer1.0-plugins-good:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 imagemagick)
# Signing an installer as an author does, with a certificate made for the run.
packages+=(osslsigncode openssl)
# The Debian package: its dependencies found (dpkg-dev), its manual read
# (groff), its CI workflow read (python3-yaml).
packages+=(dpkg-dev groff-base python3-yaml)
# The completion tried in both shells it is written for.
packages+=(zsh)
bash scripts/install_packages.sh "${packages[@]}"

build=${BUILD_DIR:-build/host-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSAVERKIT_SANITIZE=ON
cmake --build "$build"
# The Windows programs are built once, in the first build (whatever the
# host's build type, they are the same MinSizeRel build); the others share it.
windows=(-DSAVERKIT_WINDOWS_BUILD_DIR="$(cd "$build" && pwd)/windows")

# The optimised build warns about things the debug build does not see. It is
# the build the README installs.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSAVERKIT_TESTS=OFF "${windows[@]}"
cmake --build build/release
# Its Debian package, unpacked and run as the installed programs.
bash scripts/check_package.sh build/release

# The fuzz targets as the README builds them for real fuzzing (clang and
# libFuzzer); each runs once over its checked-in corpus at the end.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DSAVERKIT_FUZZ=ON "${windows[@]}"
cmake --build build/fuzz

echo "checking the formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  "build/fuzz/tests/fuzz/fuzz_$target" -runs=0 "$corpus"
done
