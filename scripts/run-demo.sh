#!/usr/bin/env bash
# Builds the suite and runs it on the bundled demo test with a demo configuration of
# its own (everything lives in build/release/demo; nothing outside the tree is touched).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
demo=build/release/demo
qxtool=build/release/bin/qxtool
echo
echo "== The demo test database =="
"$qxtool" info "$demo/QXDefault.qxa"
echo
echo "== The demo results database =="
"$qxtool" results "$demo/QXResults.qxr"
