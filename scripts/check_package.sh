#!/usr/bin/env bash
# The Debian package as a person gets it: made by CPack from the release
# build given (default build/release), its contents and dependencies
# checked, unpacked into a temporary root (dpkg-deb -x), and run from there
# as the installed programs: saverpack builds, tests and tries the sample
# screen saver finding its stub and uninstaller with no --stub, the manual
# reads cleanly, and the authors' CI recipe runs on the sample project (Wine
# and Xvfb needed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
check_schema=$PWD/tests/cli/check_json_schema.py

fail() {
  echo "check_package.sh: $*" >&2
  exit 1
}

rm -f "$build"/saverkit_*.deb
made=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack: $made"
deb=$(echo "$build"/saverkit_*_*.deb)
[ -f "$deb" ] || fail "cpack made no package in $build"
echo "package: $deb ($(stat -c %s "$deb") bytes)"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libtomlplusplus3; do
  [[ $depends == *"$library "* ]] || fail "Depends ($depends) lacks $library"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for program in wine xvfb imagemagick python3; do
  [[ ", $recommends," == *", $program,"* ]] || fail "Recommends ($recommends) lacks $program"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share/saverkit
for file in usr/bin/saverpack usr/bin/saver-uninstall-run usr/share/man/man1/saverpack.1.gz \
  usr/share/bash-completion/completions/saverpack usr/share/zsh/vendor-completions/_saverpack \
  usr/share/saverkit/{saverkit-setup-stub.exe,saverkit-uninstall.exe,saverkit-sample.scr} \
  usr/share/saverkit/{saverkit-wine-driver.exe,saverkit-wine-hook.dll,saverkit_wine.py} \
  usr/share/saverkit/schemas/{saverpack-list,saverpack-try-record}.schema.json \
  usr/share/saverkit/examples/{saverkit-ci.sh,github-workflow.yml,sample/aquarium.toml}; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
warnings=$(zcat "$root/usr/share/man/man1/saverpack.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"

# The unpacked programs, as the installed ones: no build tree to fall back on.
saverpack=$root/usr/bin/saverpack
cd "$work"
"$saverpack" build --title Sample --saver "$share/saverkit-sample.scr" -o sample-setup.exe
"$saverpack" test sample-setup.exe
"$saverpack" try sample-setup.exe --machine machine --answer ok --answer ok --answer ok \
  > try.txt
grep -qF 'SCRNSAVE.EXE): C:\WINDOWS\Sample.scr' try.txt || fail "try did not make Sample active"
"$root/usr/bin/saver-uninstall-run" Sample --machine machine --answer yes --answer ok > uninstall.txt

# The CI recipe on the sample project as its workflow runs it, under Wine
# too, with the package's programs first on the PATH.
PATH=$root/usr/bin:$PATH bash "$share/examples/saverkit-ci.sh" \
  "$share/examples/sample/aquarium.toml" ci --wine > ci.txt 2>&1 || fail "the CI recipe: $(cat ci.txt)"
for file in aquarium-setup.exe try.json try-wine.json screens/index.md; do
  [ -f "ci/$file" ] || fail "the CI recipe left no $file"
done
# Both machines' records are what the installed schema says they are.
for record in try.json try-wine.json; do
  /usr/bin/python3 "$check_schema" \
    "$share/schemas/saverpack-try-record.schema.json" "ci/$record" || fail "ci/$record: its schema"
done
/usr/bin/python3 - "$share/examples/github-workflow.yml" <<'PYTHON'
import sys
import yaml
steps = yaml.safe_load(open(sys.argv[1]))["jobs"]["installer"]["steps"]
assert any("saverkit-ci.sh" in step.get("run", "") for step in steps), "no step runs the recipe"
PYTHON
echo "package: built, unpacked and run"
