#!/usr/bin/env bash
# Builds and starts the program. Extra arguments go to the program (e.g. --data-dir DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/src/app/tovana "$@"
