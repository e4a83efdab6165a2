#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine. Only missing packages are
# installed; `apt-get update` runs once, before the first install.
# Usage: scripts/setup-deps.sh native|win32|bench|fuzz|memcheck
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libsqlite3-dev libssl-dev libgtest-dev libgmock-dev
      googletest nlohmann-json3-dev libcli11-dev)
for kind in "$@"; do
  case "$kind" in
    native) ;;
    win32) want+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools wine wine32 xvfb xauth
                  dpkg-dev imagemagick) ;;
    fuzz) want+=(clang-14 libclang-rt-14-dev) ;;
    memcheck) want+=(valgrind) ;;
    bench) want+=(libbenchmark-dev unixodbc-dev libsqliteodbc hyperfine time valgrind) ;;
    *) echo "setup-deps: unknown kind $kind" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
if printf '%s\n' "${missing[@]}" | grep -q ':i386\|wine32'; then
  dpkg --print-foreign-architectures | grep -q i386 || $sudo dpkg --add-architecture i386
fi
echo "setup-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
