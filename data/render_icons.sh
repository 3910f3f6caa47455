#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from mirle.svg. The PNGs are
# committed, so building needs no SVG renderer; run this after editing the SVG
# (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p icons
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" mirle.svg -o "icons/mirle-$size.png"
done
