#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; extra arguments go to each.
#   bench/run.sh webdav [--size-mib N] [--files N]
#   bench/run.sh engine [--rounds N] [--size-mib N] [--no-peers] ...
# The engine benchmark compares with cadaver and rclone and installs them
# (through sudo when not run as root) when they are missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/bench"
which="${1:-webdav}"
shift || true

install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

if [ "$which" = engine ]; then
    install_missing cadaver rclone curl apache2
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRLE_BUILD_GUI=OFF >/dev/null
cmake --build "$BUILD" --target "${which}_bench"
exec "$BUILD/bench/${which}_bench" "$@"
