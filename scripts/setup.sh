#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, skipping those already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld pkg-config zip unzip curl
  libluajit-5.1-dev libcurl4-openssl-dev libssl-dev libzip-dev zlib1g-dev
  nlohmann-json3-dev libsimdjson-dev libpng-dev libjpeg-dev libgif-dev libzxing-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev libtweeny-dev libclang-rt-14-dev
  libpcre2-dev libfreetype-dev fonts-dejavu-core fonts-wqy-microhei libsdl2-dev xvfb xauth libxtst-dev
  nginx
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
