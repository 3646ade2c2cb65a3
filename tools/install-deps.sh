#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only missing packages are installed, so a prepared machine changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++ clang libclang-rt-14-dev lld ccache
  libsdl2-dev libsdl2-image-dev libfreetype-dev libglew-dev libyaml-cpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev duktape duktape-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libx11-dev xvfb xauth mesa-utils
  fonts-dejavu-core time
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "ERROR: root or sudo is needed to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
