#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root). Does nothing
# when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-image-formats-plugins
  qt6-translations-l10n
  zlib1g-dev libdeflate-dev libgsf-1-dev gettext
  libxlsxwriter-dev poppler-utils
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  clang clang-format libclang-rt-14-dev
  python3
  fonts-liberation2 fonts-dejavu
  dpkg-dev
)
if [ "${1:-}" = "--gui" ]; then
  packages+=(xvfb xauth imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
