#!/usr/bin/env bash
# Formats every first-party C++ file with clang-format (.clang-format), or with --check
# fails on the first file that is not formatted, naming the lines. The generated tables
# are left as their generators write them.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$clang_format" ]; then
  echo "clang-format not found (apt-get install clang-format)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -v '_tables\.cpp$')
if [ "${1:-}" = "--check" ]; then
  "$clang_format" --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files as .clang-format wants them"
else
  "$clang_format" -i "${files[@]}"
fi
