#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: tools/setup.sh [fuzz|bench]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjson-c-dev  # json-c: the data-file writer's descriptions and the JSON built-ins
  zlib1g-dev  # buffer compression and inflation
  libzip-dev  # zip unpacking
  libcurl4-openssl-dev  # HTTP requests
  libopengl-dev libgl-dev libegl-dev  # OpenGL 3.3 core and EGL headers and libraries
  libegl-mesa0 libgl1-mesa-dri  # Mesa's EGL and its software rasteriser: headless runs and the drawing tests
  libsdl2-dev  # the window the OpenGL back end presents into
  libpng-dev libgif-dev libjpeg-dev libbz2-dev  # image decoding and PNG writing
  python3 openssl  # the game's generator (tools/gamegen); the HTTP and zip tests' local server, hostile archives and throwaway CA
  libvorbisidec-dev libogg-dev  # Ogg Vorbis sounds: the integer decoder and its container
  libfreetype-dev fonts-dejavu-core  # fonts added at run time; the built-in font is rendered from DejaVu Sans Mono at build time
  libbox2d-dev  # rigid-body physics of rooms
  libssl-dev python3-websockets  # TLS for WebSocket clients; the WebSocket tests' standard peer
)
fuzz_packages=(clang-14 libclang-rt-14-dev)
bench_packages=(lua5.4 liblua5.4-dev luajit  # the benchmarks compare with the Lua 5.4 interpreter and library, and LuaJIT's interpreter
  libopenal-dev  # the audio mixing benchmark compares with another software mixer
  libsdl2-ttf-dev  # the text drawing benchmark compares with SDL2_ttf
  curl)  # the HTTP download benchmark compares with the curl command

want=("${packages[@]}")
if [[ "${1:-}" == "fuzz" ]]; then want+=("${fuzz_packages[@]}"); fi
if [[ "${1:-}" == "bench" ]]; then want+=("${bench_packages[@]}"); fi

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
