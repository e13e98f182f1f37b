#!/usr/bin/env bash
# Draws the window icon, resources/icon.png: a round blue tile with a music note riding on waves.
# 256 x 256, 8-bit RGBA, not interlaced, without time stamps, so running it again gives the same file.
# Needs ImageMagick (one of the test packages of scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-resources/icon.png}

# A wave as a filled band across the tile: wave CENTRE_Y AMPLITUDE PHASE THICKNESS
# (a band rather than a stroked line: ImageMagick 6 strokes long open paths unreliably).
wave() {
  awk -v centre="$1" -v amp="$2" -v phase="$3" -v half="$4" 'BEGIN {
    printf "polygon"
    for (x = 0; x <= 256; x += 4) printf " %d,%.1f", x, centre - half + amp * sin((x + phase) * 3.14159265 / 40)
    for (x = 256; x >= 0; x -= 4) printf " %d,%.1f", x, centre + half + amp * sin((x + phase) * 3.14159265 / 40)
  }'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Waves and note on a transparent layer, then cut to the tile's circle.
convert -size 256x256 xc:none \
  -fill '#ffffff' -stroke none \
    -draw 'ellipse 118,150 25,19 0,360' \
    -draw 'rectangle 131,48 143,150' \
    -draw 'polygon 137,48 143,48 150,62 176,78 186,104 178,122 170,98 152,88 143,84' \
  -draw "$(wave 188 7 0 5.5)" \
  -fill '#bcdcff' -draw "$(wave 216 6 20 4.5)" \
  "$work/art.png"
convert -size 256x256 xc:none -fill white -draw 'circle 128,128 128,18' "$work/mask.png"
convert "$work/art.png" "$work/mask.png" -compose DstIn -composite "$work/clipped.png"

convert -size 256x256 xc:none \
  -fill '#1659b8' -draw 'circle 128,128 128,4' \
  -fill '#2f80e6' -draw 'circle 128,128 128,16' \
  "$work/clipped.png" -compose Over -composite \
  -define png:exclude-chunks=date,time -strip \
  "PNG32:$output"
