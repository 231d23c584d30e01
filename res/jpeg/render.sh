#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the alert pictures from their vector sources (ImageMagick MVG) to
# the JPEGs compiled into the program: <number>.mvg becomes <number>.jpg, at
# the size of the viewbox on its first "viewbox" line. Run by hand after
# editing a .mvg; the JPEGs are committed, so a build never needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

for source in [0-9]*.mvg; do
  number=${source%.mvg}
  read -r _ _ _ width height < <(grep -m 1 '^viewbox ' "$source")
  convert -size "${width}x${height}" "mvg:${number}.mvg" \
    -background white -flatten -strip -quality 92 "jpg:${number}.jpg"
  actual=$(identify -format '%wx%h' "${number}.jpg")
  if [ "$actual" != "${width}x${height}" ]; then
    echo "render: ${number}.jpg is ${actual}, wanted ${width}x${height}" >&2
    exit 1
  fi
done
