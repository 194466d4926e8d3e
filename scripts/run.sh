#!/usr/bin/env bash
# Installs what is missing, builds tav8 and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAV8_BUILD_TESTS=OFF -DTAV8_BUILD_BENCH=OFF
exec build/src/app/tav8 "$@"
