#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DTAV8_SANITIZE=ON -DTAV8_BUILD_BENCH=OFF
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
