#!/usr/bin/env bash
# Builds everything from nothing and runs every test: the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, and a
# check that the tree is formatted. Installs what it needs on a fresh Debian
# machine (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang-format)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build=${BUILD_DIR:-build/host-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSAVERKIT_SANITIZE=ON
cmake --build "$build"

# The optimised build warns about things the debug build does not see.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSAVERKIT_TESTS=OFF
cmake --build build/release

echo "checking the formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
