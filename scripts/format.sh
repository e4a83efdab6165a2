#!/usr/bin/env bash
# Formats the C++ sources with the root .clang-format (`make format`), or with --check lists
# the files that differ from it and fails (the `format_check` test of `make test`).
# Scope: driver/, include/, host/, winapi/, tools/, tests/, bench/, fuzz/. The stand-in's
# sources (ociw32/, tests/ociw32/) are kept in their layout by the stand-in's own owners.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-$(command -v clang-format || command -v clang-format-14 || true)}
[ -n "$format" ] || { echo "format: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(find driver include host winapi tools tests bench fuzz \
  -path tests/ociw32 -prune -o -path fuzz/corpus -prune -o \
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
