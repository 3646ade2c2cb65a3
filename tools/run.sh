#!/usr/bin/env bash
# Runs the built program; arguments are passed on. Unless they name an
# installation with --nebupath, a synthetic one is written once into the build
# directory (never into the sources) and used.
set -euo pipefail
build_dir=$1; shift
args=("$@")
named=0
for arg in "$@"; do
  case "$arg" in --nebupath|--nebupath=*) named=1 ;; esac
done
if [[ $named -eq 0 ]]; then
  install_dir="$build_dir/synthetic-nebu"
  if [[ ! -f "$install_dir/.complete" ]]; then
    rm -rf "$install_dir"
    "$build_dir/tools/synthinstall/torvin-synthinstall" "$install_dir"
    touch "$install_dir/.complete"
  fi
  args+=(--nebupath "$install_dir")
fi
exec "$build_dir/src/torvin" "${args[@]}"
