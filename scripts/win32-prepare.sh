#!/usr/bin/env bash
# Prepares what the Win32 build and its tests need besides the mingw-w64 toolchain, each step
# once and kept in build/win32 for later runs:
#   - a private Wine prefix (build/win32/wineprefix), without the crash dialog;
#   - GoogleTest built with mingw-w64 from Debian's sources in /usr/src/googletest
#     (build/win32/deps/gtest);
#   - SQLite's amalgamation generated from Debian's sqlite3 source package, of the same version
#     as the native libsqlite3-dev (build/win32/deps/sqlite); the CMake build compiles it.
# Any step that fails stops the script with the reason.
set -euo pipefail
source "$(dirname "$0")/win32-env.sh"
cd "$xo_root"
mkdir -p "$xo_win32_deps"
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

fail() { echo "win32-prepare: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (scripts/setup-deps.sh native win32 installs it)"; }
need i686-w64-mingw32-g++-posix
need wine
need wineboot
need wineserver
need cmake
need tclsh
need dpkg-source

# --- Wine prefix ---------------------------------------------------------------------------
make_prefix() {
  local log="$xo_win32_build/wineboot.log"
  if [ ! -f "$WINEPREFIX/.xo-ready" ]; then
    echo "win32-prepare: making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    if ! WINEDEBUG=err+all wineboot --init >"$log" 2>&1; then
      cat "$log" >&2
      fail "wineboot --init failed; Wine cannot start (log: $log)"
    fi
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || fail "wineboot left no registry in $WINEPREFIX (log: $log)"
    touch "$WINEPREFIX/.xo-ready"
  fi
  # Settings of the prefix; bump the version when they change so older prefixes get them.
  local settings=3
  [ "$(cat "$WINEPREFIX/.xo-settings" 2>/dev/null)" = "$settings" ] && return 0
  # The title bar's buttons are glyphs of the Marlett font (Debian's fonts-wine), which this
  # Wine does not find in its own data folder: without it they are drawn as letters.
  local marlett=/usr/share/wine/fonts/marlett.ttf
  [ -f "$marlett" ] || fail "$marlett is missing (Debian package fonts-wine)"
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
  # A crashing test must fail, not wait for someone to close winedbg's dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$log" 2>&1 \
    || fail "cannot write the Wine registry (log: $log)"
  # No window manager runs on the test display: with managed windows Wine would wait two
  # seconds at every hidden window (every ended dialog) for one to answer.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1 \
    || fail "cannot write the Wine registry (log: $log)"
  wineserver -w
  echo "$settings" >"$WINEPREFIX/.xo-settings"
}

# --- GoogleTest ----------------------------------------------------------------------------
build_gtest() {
  local src=/usr/src/googletest dest="$xo_win32_deps/gtest" work="$xo_win32_deps/gtest-build"
  [ -f "$src/CMakeLists.txt" ] || fail "$src is missing (Debian package googletest)"
  local stamp
  stamp="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
  [ -f "$dest/.xo-version" ] && [ "$(cat "$dest/.xo-version")" = "$stamp" ] && return 0
  echo "win32-prepare: building GoogleTest $stamp with mingw-w64"
  rm -rf "$work" "$dest"
  cmake -S "$src" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$xo_root/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$dest" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_force_shared_crt=ON >"$xo_win32_deps/gtest-configure.log" 2>&1 \
    || { cat "$xo_win32_deps/gtest-configure.log" >&2; fail "GoogleTest configure failed"; }
  cmake --build "$work" -j "$jobs" >"$xo_win32_deps/gtest-build.log" 2>&1 \
    || { tail -40 "$xo_win32_deps/gtest-build.log" >&2; fail "GoogleTest build failed"; }
  cmake --install "$work" >/dev/null
  echo "$stamp" >"$dest/.xo-version"
  rm -rf "$work"
}

# --- SQLite --------------------------------------------------------------------------------
# Debian ships SQLite's full source tree; the amalgamation (sqlite3.c, sqlite3.h) is generated
# from it with Debian's patches applied, exactly as the native library was built from it.
fetch_sqlite() {
  local dest="$xo_win32_deps/sqlite" version
  version="$(dpkg-query -W -f='${source:Version}' libsqlite3-dev 2>/dev/null)" \
    || fail "libsqlite3-dev is not installed, so the SQLite version to build is unknown"
  [ -f "$dest/.xo-version" ] && [ "$(cat "$dest/.xo-version")" = "$version" ] \
    && [ -f "$dest/sqlite3.c" ] && return 0
  echo "win32-prepare: generating SQLite's amalgamation from Debian's sqlite3 $version sources"
  local work="$xo_win32_deps/sqlite-src"
  rm -rf "$work" "$dest"
  mkdir -p "$work"
  (cd "$work" && apt-get source --download-only "sqlite3=$version" >download.log 2>&1) || {
    cat "$work/download.log" >&2
    fail "apt-get source sqlite3=$version failed (are deb-src entries present? scripts/setup-deps.sh native win32 adds them)"
  }
  (cd "$work" && dpkg-source -x ./*.dsc tree >extract.log 2>&1) \
    || { cat "$work/extract.log" >&2; fail "dpkg-source could not unpack the sqlite3 sources"; }
  mkdir -p "$work/gen"
  (cd "$work/gen" && ../tree/configure --disable-tcl >configure.log 2>&1) \
    || { tail -30 "$work/gen/configure.log" >&2; fail "SQLite's configure failed"; }
  (cd "$work/gen" && make -j "$jobs" sqlite3.c AMALGAMATION_LINE_MACROS=--linemacros=0 >make.log 2>&1) \
    || { tail -30 "$work/gen/make.log" >&2; fail "generating sqlite3.c failed"; }
  mkdir -p "$dest"
  cp "$work/gen/sqlite3.c" "$work/gen/sqlite3.h" "$work/gen/sqlite3ext.h" "$dest/"
  echo "$version" >"$dest/.xo-version"
  rm -rf "$work"
}

# --- header-only libraries ------------------------------------------------------------------
# CLI11 and nlohmann-json are headers only; their Debian copies are taken as they are. They
# are copied into deps/include so that the Win32 build never puts /usr/include (glibc's
# headers) on its include path.
copy_headers() {
  local dest="$xo_win32_deps/include" dir
  mkdir -p "$dest"
  for dir in /usr/include/CLI /usr/include/nlohmann; do
    [ -d "$dir" ] || fail "$dir is missing (scripts/setup-deps.sh native installs it)"
    rm -rf "$dest/$(basename "$dir")"
    cp -r "$dir" "$dest/"
  done
}

make_prefix
build_gtest
fetch_sqlite
copy_headers
echo "win32-prepare: ready (prefix $WINEPREFIX)"
