/*
 * Fault injection for the stand-in's services, for tests of the paths where Windows refuses.
 * Stand-in only.
 */
#ifndef XO_WINAPI_FAULTS_H
#define XO_WINAPI_FAULTS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The next `calls` calls of GetTempFileNameA with unique 0 create no file and return 0 with
 * ERROR_ACCESS_DENIED, as when the temporary folder is not writable. -1: every call until
 * this is called again with 0. */
WINAPI_EXPORT void WINAPI winapi_FailTempFileCreation(int calls);

#ifdef __cplusplus
}

namespace winapi {
// Makes temporary file creation fail for a scope.
class ScopedTempFileFailure {
 public:
  explicit ScopedTempFileFailure(int calls = -1) { winapi_FailTempFileCreation(calls); }
  ~ScopedTempFileFailure() { winapi_FailTempFileCreation(0); }
  ScopedTempFileFailure(const ScopedTempFileFailure&) = delete;
  ScopedTempFileFailure& operator=(const ScopedTempFileFailure&) = delete;
};
}  // namespace winapi
#endif

#endif
