#!/usr/bin/env bash
# Measures FFTW plans for the design stage's transform sizes on this machine and writes them to
# design/src/a1/FftWisdom.inc, which the library imports at its first transform. Plans made from
# fixed wisdom are the same in every run, so designs stay deterministic; where the wisdom does
# not apply (another processor or FFTW build) the library falls back to estimated plans.
# Takes about two minutes. Linked against the same static FFTW the library uses.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 scripts/fft-wisdom/MakeWisdom.cpp /usr/lib/x86_64-linux-gnu/libfftw3.a -lm -o "$tmp/make-wisdom"
"$tmp/make-wisdom" > "$tmp/FftWisdom.inc"
mv "$tmp/FftWisdom.inc" design/src/a1/FftWisdom.inc
echo "wrote design/src/a1/FftWisdom.inc"
