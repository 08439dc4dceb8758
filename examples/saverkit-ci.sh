#!/usr/bin/env bash
# Builds a screen saver's installer from its project file and checks it, as a
# continuous-integration job does (github-workflow.yml beside this script
# runs it on every push):
#
#   saverkit-ci.sh PROJECT.toml OUT [--wine]
#
# 1. saverpack build: the installer into OUT/, named $SAVERKIT_INSTALLER (by
#    default after the project file: aquarium.toml gives
#    aquarium-setup.exe), every warning an error;
# 2. saverpack test: the installer's own check of its file, and every entry
#    written whole;
# 3. saverpack try: the installer run whole on a simulated Windows machine in
#    OUT/machine, answered with $SAVERKIT_ANSWERS (OK to every question
#    unless told), what it showed in OUT/try.json; its exit status is the
#    installation's, so an installation that is not complete fails the job;
# 4. with --wine, the real installer under Wine, a picture of every screen in
#    OUT/screens/ and what it showed in OUT/try-wine.json.
#
# The first step that fails ends the job with its exit status. OUT then
# holds the installer and what the runs recorded: the job's artifacts.
set -euo pipefail

usage() {
  echo "usage: saverkit-ci.sh PROJECT.toml OUT [--wine]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
project=$1
out=$2
wine=${3:-}
[ -z "$wine" ] || [ "$wine" = --wine ] || usage

installer=$out/${SAVERKIT_INSTALLER:-$(basename "$project" .toml)-setup.exe}
answers=()
for word in ${SAVERKIT_ANSWERS:-ok ok ok ok ok}; do answers+=(--answer "$word"); done
trap 'echo "saverkit-ci.sh: failed with status $?: $BASH_COMMAND" >&2' ERR

step() {
  echo
  echo "== $*"
}
mkdir -p "$out"
step "saverpack build $project"
saverpack build "$project" --werror -o "$installer"
step "saverpack test $installer"
saverpack test "$installer"
step "saverpack try $installer"
rm -rf "$out/machine"
saverpack try "$installer" --machine "$out/machine" "${answers[@]}" --record "$out/try.json"
if [ -n "$wine" ]; then
  step "saverpack try --wine $installer"
  saverpack try --wine "$installer" "${answers[@]}" --screenshots "$out/screens" \
    --record "$out/try-wine.json"
fi
echo
echo "saverkit-ci.sh: $installer is built, sound, and installs"
