#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   scripts/deps.sh [bench] [fuzz]   the optional groups add what those builds need
set -euo pipefail
pkgs=(cmake ninja-build g++ mold libgtest-dev libgmock-dev zlib1g-dev libpugixml-dev libcli11-dev libmuparser-dev libgeos-dev libpolyclipping-dev libgsf-1-dev pkg-config libeigen3-dev
      ocl-icd-opencl-dev opencl-c-headers opencl-clhpp-headers pocl-opencl-icd clinfo)
for group in "$@"; do
  case "$group" in
    bench) pkgs+=(libbenchmark-dev libcgal-dev libassimp-dev libnest2d-dev libnlopt-cxx-dev nlohmann-json3-dev libboost-dev lua5.4 liblua5.4-dev python3) ;;
    fuzz) pkgs+=(clang libclang-rt-dev) ;;
    *) echo "deps.sh: unknown group '$group' (known: bench, fuzz)" >&2; exit 64 ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: not root and no sudo; please install: ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
