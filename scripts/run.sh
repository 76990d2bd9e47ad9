#!/usr/bin/env bash
# Installs what is missing, builds, and starts the host program with both
# modules on the demo database (made on first start). Extra arguments go to
# zun-host, e.g. --db FILE or a module name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja
cmake --build "$root/build" -j "$(nproc)" --target zun-host ZunTableEditor
exec "$root/build/bin/zun-host" "$@"
