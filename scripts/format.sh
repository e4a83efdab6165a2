#!/usr/bin/env bash
# Formats the C++ sources with the root .clang-format (`make format`), or with --check lists
# the files that differ from it and fails (the `format_check` test of `make test`).
# Scope: driver/, include/, host/, winapi/, tools/, tests/, bench/, fuzz/ and ociw32/ (the
# fuzzers' corpus aside).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-$(command -v clang-format || command -v clang-format-14 || true)}
[ -n "$format" ] || { echo "format: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(find driver include host winapi tools tests bench fuzz ociw32 \
  -path fuzz/corpus -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    "$format" --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (make format): %s\n' "${bad[@]}" >&2
    exit 1
  fi
  exit 0
fi
"$format" --style=file -i "${files[@]}"
