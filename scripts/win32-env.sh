# Sourced by the Win32 scripts: where the Win32 build lives and how Wine runs for it.
# The build has a Wine prefix of its own, so nothing depends on (or changes) the user's ~/.wine.
xo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
xo_win32_build=${XO_WIN32_BUILD:-$xo_root/build/win32}
xo_win32_deps=$xo_win32_build/deps
export WINEPREFIX=${XO_WINEPREFIX:-$xo_win32_build/wineprefix}
export WINEARCH=win32
# Wine's own messages would bury the tests' output; a crash still shows in the test's result.
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs while the prefix is made or used.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The driver, the Oracle stand-in and the test programs sit together in bin/.
export WINEPATH="Z:${xo_win32_build//\//\\}\\bin"
