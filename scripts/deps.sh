#!/usr/bin/env bash
# Installs the Debian packages tav8 needs, but only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake ccache python3
    qtbase5-dev libqt5serialport5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5svg5-dev
    libqt5sql5-sqlite
    libqwt-qt5-dev qttranslations5-l10n qttools5-dev-tools
    xvfb xauth openbox socat sqlite3 fonts-dejavu-core imagemagick
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
