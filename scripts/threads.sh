#!/usr/bin/env bash
# CI: the checks of the Monitor's threads. Builds with clang's thread-safety analysis as
# errors (the clang preset: a member guarded by a lock touched without it does not
# compile, see core/base/thread_annotations.h), then builds the tsan preset and runs its
# tests (label `tsan`: the Monitor's service and listener, the results recorder, the
# lock types) under ThreadSanitizer. Exits non-zero on the first failure.
#
# The tsan preset leaves out SocketListenerTest and the process tests: they hand work
# between threads through Qt's event queue, whose locks are inside Debian's Qt, built
# without ThreadSanitizer, so every queued call is reported as a race. Hiding those would
# take suppressions that hide races in every slot as well.
#
# The clang step builds the targets that carry annotations (the lock types and the
# Monitor's service and listener); `cmake --build --preset clang` builds everything, and
# does so without a warning, at the cost of a third full build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

echo "== clang -Wthread-safety -Werror =="
cmake --preset clang >/dev/null
cmake --build --preset clang --target qxmonitor_service qxmonitor_listener core_base_tests

echo "== ThreadSanitizer =="
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target core_base_tests monitor_service_tests monitor_listener_tests
ctest --preset tsan -j2
