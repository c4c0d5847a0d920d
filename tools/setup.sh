#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: tools/setup.sh [fuzz]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
)
fuzz_packages=(clang-14 libclang-rt-14-dev)

want=("${packages[@]}")
if [[ "${1:-}" == "fuzz" ]]; then want+=("${fuzz_packages[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
