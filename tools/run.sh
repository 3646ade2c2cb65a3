#!/usr/bin/env bash
# Runs the built program; arguments are passed on.
set -euo pipefail
build_dir=$1; shift
exec "$build_dir/src/torvin" "$@"
