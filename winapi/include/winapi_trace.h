/*
 * What the stand-in's services were asked to do, for tests that must see calls which leave
 * no other trace: every LoadLibraryA attempt with the error mode in force, and every cursor
 * SetCursor made current. Stand-in only (C++).
 */
#ifndef XO_WINAPI_TRACE_H
#define XO_WINAPI_TRACE_H

#include <windows.h>

#include <string>
#include <vector>

namespace winapi {

struct LoadAttempt {
  std::string fileName;    // as the caller gave it
  std::string nativePath;  // what was opened (".dll" turned into ".so")
  UINT errorMode = 0;      // SetErrorMode's value during the attempt
  bool loaded = false;
};

WINAPI_EXPORT std::vector<LoadAttempt> loadAttempts();
WINAPI_EXPORT void clearLoadAttempts();

// The cursors made current by SetCursor since the last clear, oldest first: at least the
// latest 1,024 of them (older ones are dropped, so that a long run does not grow).
WINAPI_EXPORT std::vector<HCURSOR> cursorHistory();
WINAPI_EXPORT void clearCursorHistory();

}  // namespace winapi

#endif
