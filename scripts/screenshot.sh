#!/usr/bin/env bash
# Takes screenshots on a virtual X display (xvfb-run): the bare main window form with the
# stylesheet and the About dialog. Needs a build with the tests (scripts/test.sh or build.sh).
# Usage: scripts/screenshot.sh [build-dir] [output-dir]   (defaults: build-test, screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-test}
out=${2:-screenshots}
mkdir -p "$out"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/app/tav8_formshot" "$out"
echo "Screenshots in $out/: mainwindow_form.png appconf.png"
