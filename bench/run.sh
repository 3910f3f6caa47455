#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; extra arguments go to each.
#   bench/run.sh webdav [--size-mib N] [--files N]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/bench"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRLE_BUILD_GUI=OFF >/dev/null
which="${1:-webdav}"
shift || true
cmake --build "$BUILD" --target "${which}_bench"
exec "$BUILD/bench/${which}_bench" "$@"
