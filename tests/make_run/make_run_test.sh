#!/usr/bin/env bash
# `make run` on an unchanged tree starts the program at once: neither the web bundle nor the
# build configuration is made again. Skipped (77) where the bundle was not made by make, or where a
# web file changed since (a rebuild is then due).
set -u
src=$1 build=$2
cd "$src" || exit 1
[ -f web/package.json ] && [ -f web/dist/.built ] || exit 77
changed=$(find web -path web/node_modules -prune -o -path web/dist -prune -o -type f -newer web/dist/.built -print | head -1)
[ -z "$changed" ] || exit 77
if ! make -q web/dist/.built; then
  echo "FAIL the web bundle counts as out of date on an unchanged tree"
  exit 1
fi
plan=$(make -n run BUILD="$build" 2>&1)
if grep -Eq 'npm|cmake -S' <<<"$plan"; then
  echo "FAIL make run would rebuild before starting:"
  echo "$plan"
  exit 1
fi
echo "PASS make run starts at once"
