#!/usr/bin/env bash
# Takes the README's screenshot: the main window connected to the demo server
# (the tests' Apache httpd on 127.0.0.1), with its listing and a few log
# lines, drawn on a virtual X display (Xvfb) with the desktop's Japanese fonts.
#
#   scripts/screenshot.sh [OUTPUT.png]     default: docs/screenshot.png
#
# Installs what is missing (through sudo when not run as root), builds the
# mirle-screenshot program in build/screenshot (or $MIRLE_BUILD_DIR) and runs
# it. Nothing but 127.0.0.1 is contacted: the update check asks the demo
# server, and every proxy setting is cleared for the run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUTPUT="${1:-$ROOT/docs/screenshot.png}"
BUILD="${MIRLE_BUILD_DIR:-$ROOT/build/screenshot}"
JOBS="$(nproc 2>/dev/null || echo 2)"

PACKAGES=(g++ cmake ninja-build pkgconf libgtest-dev qt6-base-dev libneon27-dev libxml2-dev libssl-dev
    libproxy-dev apache2 apache2-utils openssl fonts-noto-cjk xvfb xauth)

# shellcheck source=install_missing.sh
source "$ROOT/scripts/install_missing.sh"
install_missing "${PACKAGES[@]}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel "$JOBS" --target mirle-screenshot

mkdir -p "$(dirname "$OUTPUT")"
TZ_NAME=UTC
if [ -e /usr/share/zoneinfo/Asia/Tokyo ]; then
    TZ_NAME=Asia/Tokyo
fi
# A clean environment: no proxy, no desktop settings of the caller's session,
# a Japanese-capable UTF-8 locale, the program's own X display.
env -i PATH="$PATH" HOME="${HOME:-/tmp}" TMPDIR="${TMPDIR:-/tmp}" \
    LANG=C.UTF-8 TZ="$TZ_NAME" QT_QPA_PLATFORM=xcb GSETTINGS_BACKEND=memory \
    no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
    "$BUILD/mirle-screenshot" "$OUTPUT"
