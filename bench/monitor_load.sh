#!/usr/bin/env bash
# Load benchmarks of the Monitor, on this machine over loopback, with a store of their own
# in a temporary folder (nothing outside it is touched):
#  1. N workstations (default 500) take one 30-question test each; qxload reports calls per
#     second and latency next to a bare TCP echo baseline, and checks the results file.
#  2. The call that finishes a test, with an empty results file and with one of 20 000
#     records: writing a result must not rewrite the file on the request path.
#  3. A burst (default 2000 workstations): all authorize and start at the same moment, then
#     answer with a think time of 0.5 s on average; the start calls next to the echo
#     baseline under the same burst.
# Usage: bench/monitor_load.sh [BUILD_DIR] [CLIENTS] [BURST]   (BUILD_DIR default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
clients=${2:-500}
burst=${3:-2000}
bin=$build/bin
# Every workstation is a connection at both ends: as many open files as the system allows.
# The hard limit can be raised up to fs.nr_open only with CAP_SYS_RESOURCE (root outside a
# container); otherwise the soft limit goes up to the hard one.
ulimit -Hn "$(cat /proc/sys/fs/nr_open)" 2>/dev/null || true
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
echo "open files: $(ulimit -n) (hard limit $(ulimit -Hn); fs.nr_open $(cat /proc/sys/fs/nr_open)," \
  "fs.file-max $(cat /proc/sys/fs/file-max)); threads: $(ulimit -u);" \
  "accept backlog at most $(cat /proc/sys/net/core/somaxconn) (net.core.somaxconn)"
for program in quilvex-monitor qxload qxtool; do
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
# The port, and room for every workstation of the run (MaxSessions is 2000 by default;
# qxload connects from loopback, which the bound per address leaves out).
sessions=$(( (clients > burst ? clients : burst) + 100 ))
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\Settings]\n"Port"="%s"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Limits]\n"MaxSessions"=dword:%08x\n' \
  "$port" "$sessions" > "$QUILVEX_MACHINE_STORE"
"$bin/qxload" --make-test "$work/load.qxa" >/dev/null

start_monitor() {  # results file
  : > "$STATE_DIRECTORY/monitor.log"
  "$bin/quilvex-monitor" --service "$work/load.qxa" "$1" 2>"$work/monitor.err" &
  monitor_pid=$!
  for _ in $(seq 100); do
    grep -q "Server started" "$STATE_DIRECTORY/monitor.log" 2>/dev/null && return 0
    sleep 0.1
  done
  cat "$work/monitor.err" >&2
  exit 1
}
stop_monitor() {
  kill "$monitor_pid"; wait "$monitor_pid" || true; monitor_pid=
}

echo "== $clients workstations, one 30-question test each =="
start_monitor "$work/results.qxr"
"$bin/qxload" --host 127.0.0.1 --port "$port" --clients "$clients" --tests 1 \
  --results "$work/results.qxr"
stop_monitor

# A results file of 20 000 records, written once through qxtool's JSON form.
python3 - "$work/big.json" <<'PY'
import json, sys
record = {"status": 2, "values": {
    "TestDate": "2026-12-01", "LastName": "Earlier", "FirstName": "Learner", "MiddleName": "",
    "MaxPoints": 30, "PointsEarned": 20, "QuestionsNum": 30, "RightAnswers": 20, "Mark": 3,
    "TestSubject": "Load", "TestData": {"answers": [
        {"AnswerRealNo": n, "AnswerLocalNo": n, "AnswerTime": "00:00:10", "Answer": "1",
         "AnswerCorrectness": 100, "AnswerType": 0, "AnswerSubtest": "Load"} for n in range(1, 31)]}}}
json.dump({"format": "quilvex-results", "version": 1, "codePage": 1252,
           "records": [record] * 20000}, open(sys.argv[1], "w"))
PY
"$bin/qxtool" import-json "$work/big.json" "$work/big.qxr" >/dev/null

for file in empty big; do
  results=$work/finish-$file.qxr
  [[ $file == big ]] && cp "$work/big.qxr" "$results"
  echo
  echo "== the call that finishes a test, results file: $file =="
  start_monitor "$results"
  "$bin/qxload" --host 127.0.0.1 --port "$port" --clients 50 --tests 4 --no-baseline \
    --results "$results" --prefix "finish-$file" | grep -E "finishes a test|Tests finished|Results"
  stop_monitor
done

echo
echo "== burst: $burst workstations start at the same moment, then answer after 0.25-0.75 s =="
start_monitor "$work/burst.qxr"
"$bin/qxload" --host 127.0.0.1 --port "$port" --clients "$burst" --burst --think 500 \
  --results "$work/burst.qxr" --prefix burst
stop_monitor
