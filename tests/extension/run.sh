#!/usr/bin/env bash
# The extension's end-to-end test: installs playwright-core from the committed lock file into
# the build folder (once per lock file), then drives Debian's chromium with it.
# run.sh TOVANA TOVANA_CLI WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tovana="$1"
cli="$2"
work="$3"
mkdir -p "$work/npm"
if [ ! -d "$work/npm/node_modules/playwright-core" ] || ! cmp -s "$here/package-lock.json" "$work/npm/package-lock.json"; then
    cp "$here/package.json" "$here/package-lock.json" "$work/npm/"
    (cd "$work/npm" && npm ci --no-audit --no-fund --silent)
fi
cp "$here/extension_e2e.mjs" "$work/npm/"
# The test works in a short folder of its own under the temporary folder; WORK_DIR keeps the
# npm install and the logs.
exec node "$work/npm/extension_e2e.mjs" "$tovana" "$cli" "$work/log"
