#!/bin/sh
# Build the project.
set -e

OUT="${OUT:-build}"
mkdir -p "$OUT"

for f in src/*.c; do
  echo "compiling $f"
  cc -c "$f" -o "$OUT/$(basename "$f" .c).o"
done

if [ -z "$CI" ]; then
  echo 'done, no $expansion here'
fi
