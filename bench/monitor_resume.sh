#!/usr/bin/env bash
# The cost of resuming: N workstations (default 500) take one 30-question test each, once
# on steady connections and once dropping and resuming every workstation's connection
# every R calls (default 20; qxload --reconnect-every). Prints both runs and the ratio of
# their median call latencies; the goal is at most 1.5, with every result arriving.
# Usage: bench/monitor_resume.sh [BUILD_DIR] [CLIENTS] [EVERY]   (BUILD_DIR default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
clients=${2:-500}
every=${3:-20}
bin=$build/bin
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
for program in quilvex-monitor qxload; do
  [[ -x $bin/$program ]] || { echo "missing $bin/$program: build it first" >&2; exit 2; }
done
work=$(mktemp -d)
monitor_pid=
cleanup() {
  [[ -n $monitor_pid ]] && kill "$monitor_pid" 2>/dev/null && wait "$monitor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export QUILVEX_MACHINE_STORE=$work/machine.reg QUILVEX_USER_STORE=$work/user.reg
export STATE_DIRECTORY=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$STATE_DIRECTORY" "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\Settings]\n"Port"="%s"\n' \
  "$port" > "$QUILVEX_MACHINE_STORE"
"$bin/qxload" --make-test "$work/load.qxa" >/dev/null

run() {  # name, extra qxload options...
  local name=$1; shift
  : > "$STATE_DIRECTORY/monitor.log"
  "$bin/quilvex-monitor" --service "$work/load.qxa" "$work/$name.qxr" 2>"$work/monitor.err" &
  monitor_pid=$!
  for _ in $(seq 100); do
    grep -q "Server started" "$STATE_DIRECTORY/monitor.log" 2>/dev/null && break
    sleep 0.1
  done
  "$bin/qxload" --host 127.0.0.1 --port "$port" --clients "$clients" --tests 1 --no-baseline \
    --results "$work/$name.qxr" --prefix "$name" "$@" | tee "$work/$name.out"
  kill "$monitor_pid"; wait "$monitor_pid" || true; monitor_pid=
}

echo "== $clients workstations on steady connections =="
run steady
echo
echo "== $clients workstations, each connection dropped and resumed every $every calls =="
run dropping --reconnect-every "$every"
median() { sed -n 's/^Monitor: .*latency p50 \([0-9.]*\) ms.*/\1/p' "$work/$1.out"; }
echo
python3 - "$(median steady)" "$(median dropping)" <<'PY'
import sys
steady, dropping = float(sys.argv[1]), float(sys.argv[2])
print(f"median call: steady {steady} ms, dropping {dropping} ms, ratio {dropping / steady:.2f} (goal <= 1.5)")
PY
