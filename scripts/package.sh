#!/usr/bin/env bash
# Builds the Debian package (quilvex_<version>_amd64.deb) in build/package, shows its
# layout, and, when run as root, installs it with dpkg, runs programs from the installed
# folder (the Starter's --help, qxtool on the machine store the package made) and
# removes it again. Without root the install check is skipped, saying so.
#
#   bash scripts/package.sh            Release build in build/package
#   QX_PACKAGE_FROM=build/debug bash scripts/package.sh
#                                      package an existing build instead (CI checks the
#                                      package from the debug build it has just tested)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${QX_PACKAGE_FROM:-build/package}
if [ -z "${QX_PACKAGE_FROM:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build"
rm -f "$build"/quilvex_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quilvex_*_amd64.deb)
echo "== $deb =="
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# The layout the desktop and the programs rely on.
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/lib/quilvex/quilvex ./usr/lib/quilvex/quilvex-test \
            ./usr/lib/quilvex/quilvex-converter ./usr/lib/quilvex/Languages/quilvex.rus \
            ./usr/lib/quilvex/help/ ./usr/bin/quilvex-test ./usr/share/applications/quilvex.desktop \
            ./usr/share/mime/packages/quilvex.xml ./usr/lib/systemd/system/quilvex-monitor.service \
            ./usr/share/quilvex/machine-defaults.reg; do
  grep -q " $path" <<<"$contents" || { echo "package.sh: $path is missing from the package" >&2; exit 1; }
done

if [ "$(id -u)" != 0 ]; then
  echo "package.sh: not root, so the package is not installed and removed (dpkg -i needs root)"
  exit 0
fi
store_existed=no
[ -e /etc/quilvex/machine.reg ] && store_existed=yes
dpkg -i "$deb"
trap 'dpkg -r quilvex >/dev/null 2>&1 || true' EXIT
QT_QPA_PLATFORM=offscreen /usr/bin/quilvex --help 2>/dev/null
/usr/bin/qxtool --version
test -f /etc/quilvex/machine.reg
if [ "$store_existed" = no ]; then  # made from the defaults
  QUILVEX_MACHINE_STORE=/etc/quilvex/machine.reg /usr/bin/qxtool settings get Theme 1Font
fi
dpkg -r quilvex
trap - EXIT
test -f /etc/quilvex/machine.reg  # removing keeps the store
dpkg --purge quilvex
if [ "$store_existed" = no ]; then
  test ! -e /etc/quilvex/machine.reg
else
  test -f /etc/quilvex/machine.reg  # one the package did not make stays
fi
test ! -e /usr/lib/quilvex/quilvex-test
echo "package.sh: installed, ran and removed cleanly"
