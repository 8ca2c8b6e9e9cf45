#!/bin/sh
# Makes veltrane.ico, the programs' and the installer's icon, from
# packaging/veltrane.svg: 16, 24, 32, 48 and 64 px as bitmaps, 256 px as a
# PNG inside the .ico, as Windows expects. Run it after the SVG changes and
# commit the result. Needs Debian's librsvg2-bin (rsvg-convert) and icoutils
# (icotool).
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 64 256; do
    rsvg-convert --width $size --height $size --output "$work/$size.png" ../veltrane.svg
done
icotool --create --output veltrane.ico "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" \
    --raw="$work/256.png"
