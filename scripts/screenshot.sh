#!/usr/bin/env bash
# Takes screenshots on a virtual X display (xvfb-run): the bare main window form with the
# stylesheet and the About dialog, then the application itself, shown maximised on its first
# start. Needs a build with the tests (scripts/test.sh or build.sh).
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
# The characteristic editor holding a thermocouple table of ten pairs.
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/tests/calibration/tav8_editorshot" "$out"

# The application on a fresh data directory. Its database is the template with "autoconnect"
# switched off: the search would otherwise go over this machine's own serial ports. A window
# manager (openbox, when installed) is what honours the maximised state.
data="$runtime/data"
mkdir -p "$data/Kelmor/tav8"
install -m 600 "$build/src/registry/tav8.db" "$data/Kelmor/tav8/tav8.db"
sqlite3 "$data/Kelmor/tav8/tav8.db" \
    "UPDATE app_property SET app_property_val = '0' WHERE app_property_key = 'autoconnect';"
XDG_DATA_HOME=$data xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
    "$0" & app=$!
    sleep 6
    import -window root "$1"
    kill $app
    wait $app || true' "$build/src/app/tav8" "$out/tav8_maximised.png"
# The window with a simulated instrument connected: its readings in the tables, the large
# displays and the plot.
xvfb-run -a -s "-screen 0 1600x1000x24" env TAV8_VIEWS_SCREENSHOT="$out/views_simulated.png" \
    "$build/tests/app/tst_mainwindow_views" simulatedInstrument >/dev/null
# The instrument popup menu over the window, for a connected 16-channel instrument and for an
# entry without a connection.
xvfb-run -a -s "-screen 0 1600x1000x24" env TAV8_CONFMENU_SCREENSHOT="$out" \
    "$build/tests/app/tst_confmenu_sim" menuPicture >/dev/null
# The channel popup menu of a simulated instrument's channel with a custom unit.
xvfb-run -a -s "-screen 0 1600x1000x24" env TAV8_CHMENU_SCREENSHOT="$out/chmenu.png" \
    "$build/tests/app/tst_confchmenu_sim" customUnitPropertyAndRecording >/dev/null
# The configuration dialog, one picture per tab.
xvfb-run -a -s "-screen 0 1600x1000x24" env TAV8_DEVCONF_SCREENSHOT="$out" \
    "$build/tests/devconf/tst_devconfui" screenshots >/dev/null
echo "Screenshots in $out/:"
ls "$out"
