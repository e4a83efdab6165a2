#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine. Only missing packages are
# installed; `apt-get update` runs once, before the first install.
# Usage: scripts/setup-deps.sh native|browser|win32|bench|fuzz|memcheck
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libsqlite3-dev libssl-dev libgtest-dev libgmock-dev
      googletest nlohmann-json3-dev libcli11-dev python3 clang-format)
for kind in "$@"; do
  case "$kind" in
    native) ;;
    browser) want+=(chromium) ;;  # the HTML report page's test renders it
    win32) want+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools wine wine32 xvfb xauth
                  dpkg-dev tcl imagemagick xfonts-base fonts-wine) ;;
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
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo

# The Win32 build compiles SQLite from Debian's sqlite3 source package (`apt-get source`), so
# the source indexes must be known. The system's own source list is left as it is: a separate
# file repeats its entries as deb-src.
need_src_update=0
if [[ " $* " == *" win32 "* ]] && ! apt-cache showsrc sqlite3 2>/dev/null | grep -q '^Package: sqlite3'; then
  src_list=/etc/apt/sources.list.d/xodrv32-deb-src.sources
  if [ ! -e "$src_list" ]; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        | $sudo tee "$src_list" >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
        | $sudo tee /etc/apt/sources.list.d/xodrv32-deb-src.list >/dev/null
    else
      echo "setup-deps: no Debian source list found to derive deb-src entries from" >&2
      exit 1
    fi
  fi
  need_src_update=1
fi

if [ ${#missing[@]} -eq 0 ]; then
  if [ $need_src_update -eq 1 ]; then
    echo "setup-deps: reading the Debian source indexes"
    $sudo apt-get update -qq
  fi
  exit 0
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386\|wine32'; then
  dpkg --print-foreign-architectures | grep -q i386 || $sudo dpkg --add-architecture i386
fi
echo "setup-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
