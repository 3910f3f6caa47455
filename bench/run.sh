#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; extra arguments go to each.
#   bench/run.sh webdav [--size-mib N] [--files N]
#   bench/run.sh engine [--rounds N] [--size-mib N] [--no-peers] ...
#   bench/run.sh pane [--entries N] [--runs N]
#   bench/run.sh latency [--rtt-ms N] [--folders N] [--files-per-folder N]
# The engine and latency benchmarks compare with cadaver and rclone and install
# them (through sudo when not run as root) when they are missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/install_missing.sh
source "$ROOT/scripts/install_missing.sh"
which="${1:-webdav}"
shift || true

if [ "$which" = engine ] || [ "$which" = latency ]; then
    install_missing cadaver rclone curl apache2
fi
# The pane benchmark needs the widgets; the others build without them.
if [ "$which" = pane ]; then
    BUILD="$ROOT/build/bench-gui"
    GUI=ON
else
    BUILD="$ROOT/build/bench"
    GUI=OFF
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRLE_BUILD_GUI=$GUI >/dev/null
cmake --build "$BUILD" --target "${which}_bench"
exec "$BUILD/bench/${which}_bench" "$@"
