#!/bin/sh
# The layer check passes on src/ and fails on the fixture, naming the upward include.
set -u
here=$(dirname "$0")
root="$here/../.."
"$root/tools/check-layers" "$root/src" || { echo "FAIL: src/ breaks the layer order"; exit 1; }
out=$("$root/tools/check-layers" "$here/fixture" 2>&1) && { echo "FAIL: the upward include passed"; exit 1; }
case "$out" in
*"low/bad.h:3: low includes high/good.h, which is above it"*) ;;
*) echo "FAIL: unexpected report: $out"; exit 1 ;;
esac
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "FAIL: more than the one include reported: $out"; exit 1; }
echo "layer check: ok"
