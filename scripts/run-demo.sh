#!/usr/bin/env bash
# Builds the suite and runs it on the bundled demo test with a demo configuration of
# its own (everything lives in build/release/demo; nothing outside the tree is touched).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
demo=$PWD/build/release/demo
bin=$PWD/build/release/bin
qxtool=$bin/qxtool

# The demo's settings store, written by the build from demo/demo_config.json: it names
# the demo databases, the fields the Test asks for and its look. qxtool reads its code
# page from there too.
export QUILVEX_MACHINE_STORE=$demo/machine.reg
export QUILVEX_USER_STORE=$demo/user.reg

echo
echo "== The demo test database =="
"$qxtool" info "$demo/QXDefault.qxa"
echo
echo "== The demo results database =="
"$qxtool" results "$demo/QXResults.qxr"

command=$(printf "QUILVEX_MACHINE_STORE=%q QUILVEX_USER_STORE=%q %q" "$QUILVEX_MACHINE_STORE" \
  "$QUILVEX_USER_STORE" "$bin/quilvex-test")
echo
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== The Test program =="
  echo "There is no display here. On a desktop, start the Test program on the demo with:"
  echo
  echo "  $command"
  exit 0
fi

echo "== The Test program on the demo test =="
echo "$command"
# The Test only reads the test database; each finished test adds a result to
# QXResults.qxr. Checked, so that a program that wrote the test would not go unseen.
before=$(sha256sum <"$demo/QXDefault.qxa")
status=0
"$bin/quilvex-test" || status=$?
if [ "$(sha256sum <"$demo/QXDefault.qxa")" != "$before" ]; then
  echo "run-demo.sh: the Test program changed the test database $demo/QXDefault.qxa" >&2
  exit 1
fi
echo
echo "== The demo results database after the run =="
"$qxtool" results "$demo/QXResults.qxr"
exit "$status"
