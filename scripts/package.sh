#!/usr/bin/env bash
# Builds the Debian package on a fresh machine: installs the Debian packages it needs, builds
# the programs (without tests and benchmarks) into build-package/ and writes
# build-package/tovana_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVANA_BUILD_TESTS=OFF \
      -DTOVANA_BUILD_BENCH=OFF >/dev/null
cmake --build build-package --target package
ls build-package/tovana_*.deb
