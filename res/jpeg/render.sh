#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the alert pictures from their vector sources (ImageMagick MVG) to
# the JPEGs compiled into the program. Run by hand after editing a .mvg; the
# JPEGs are committed, so a build never needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

# number width height
pictures=(
  "141 50 75"
  "144 77 100"
  "145 54 75"
  "147 52 104"
  "151 110 82"
  "152 80 85"
)

for entry in "${pictures[@]}"; do
  read -r number width height <<<"$entry"
  convert -size "${width}x${height}" "mvg:${number}.mvg" \
    -background white -flatten -strip -quality 92 "jpg:${number}.jpg"
  actual=$(identify -format '%wx%h' "${number}.jpg")
  if [ "$actual" != "${width}x${height}" ]; then
    echo "render: ${number}.jpg is ${actual}, wanted ${width}x${height}" >&2
    exit 1
  fi
done
