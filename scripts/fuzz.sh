#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds (default 60)
# from the seed corpus. A crash, a leak, a timeout or an out-of-memory stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
targets=(container table_stream database ole_blob wire filter)
[ -f fuzz/fuzz_rtf_reader.cpp ] && targets+=(rtf_reader)
[ -f fuzz/fuzz_lzhuf.cpp ] && targets+=(lzhuf)
targets+=(metafile)
[ -f fuzz/fuzz_report_template.cpp ] && targets+=(report_template)
ninja -C build/fuzz "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  seeds=fuzz/corpus/$target
  [ -d "$seeds" ] || seeds=fuzz/corpus/${target%_reader}
  cp "$seeds"/* "$work"/
  echo "== fuzz_$target for ${seconds}s =="
  build/fuzz/bin/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
