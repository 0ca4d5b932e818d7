#!/usr/bin/env bash
# Checks that the C, C++ and CUDA sources follow the repository's .clang-format:
# clang-format runs in dry-run mode (nothing is changed) and the script fails, listing
# the files that differ, when any does. With arguments it checks those files only;
# otherwise every such file git tracks. CLANG_FORMAT picks the program (clang-format;
# scripts/install-deps.sh installs it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" > /dev/null; then
  echo "check-format: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp' '*.cu' '*.cuh')
fi
differ=()
for f in "${files[@]}"; do
  if ! "$clang_format" --style=file --dry-run --Werror "$f" > /dev/null 2>&1; then
    differ+=("$f")
  fi
done
if [ ${#differ[@]} -gt 0 ]; then
  printf '%s\n' "${differ[@]}"
  echo "check-format: ${#differ[@]} of ${#files[@]} files differ from .clang-format" \
    "(clang-format -i FILE formats one)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
