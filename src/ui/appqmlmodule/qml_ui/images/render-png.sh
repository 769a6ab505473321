#!/bin/sh
# Qt here ships without its SVG image plugin: the window shows PNGs rendered
# from these SVG sources. Run after changing an SVG.
set -e
cd "$(dirname "$0")"
find . -name '*.svg' | while read -r svg; do
    convert -background none -density 288 "$svg" -define png:color-type=6 "${svg%.svg}.png"
done
