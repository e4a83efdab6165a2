# 32-bit Windows with mingw-w64; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(XO_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${XO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${XO_MINGW_PREFIX}-windres)

# What scripts/win32-prepare.sh builds for this target: GoogleTest (deps/gtest) and SQLite's
# amalgamation (deps/sqlite, compiled by cmake/win32/FindSQLite3.cmake).
if(DEFINED ENV{XO_WIN32_BUILD})
  set(XO_WIN32_DEPS "$ENV{XO_WIN32_BUILD}/deps")
else()
  get_filename_component(XO_WIN32_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/win32/deps" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${XO_MINGW_PREFIX} ${XO_WIN32_DEPS}/gtest)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/win32)

# The modules and programs need nothing beyond Windows' own DLLs (and OCIW32.dll for the
# driver): the GCC runtime, libstdc++ and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine in the build's own prefix (made by scripts/win32-prepare.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
