// The temporary folder, unique temporary files and file deletion.
#include "internal.h"

#include <winapi_faults.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// Zero means no forced failure, a positive value is the number of calls still to fail, and a
// negative one fails calls until the value is set again, since takeTempFailure counts down
// positive values only.
int tempFailures = 0;

bool takeTempFailure() {
  if (tempFailures == 0)
    return false;
  if (tempFailures > 0)
    --tempFailures;
  return true;
}

// A variable that is set but empty is passed over like an unset one, so the result has at least
// one character and callers may use back() on it.
std::string tempFolder() {
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    const char* v = getenv(name);
    if (v && *v)
      return v;
  }
  return "/tmp";
}

// Where the next search for a free name starts; Windows starts from the clock, too.
unsigned nextUnique() {
  // The seed is taken once per process; mixing in the process id keeps two programs started in the
  // same second from trying the same names.
  static unsigned counter =
      static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid() << 4);
  counter = (counter + 1) & 0xFFFF;
  // Zero is skipped because GetTempFileNameA returns this number and 0 means failure there: after
  // 0xFFFF comes 1.
  if (counter == 0)
    counter = 1;
  return counter;
}

}  // namespace

extern "C" {

void WINAPI winapi_FailTempFileCreation(int calls) {
  tempFailures = calls;
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  std::string path = tempFolder();
  if (path.back() != '/')
    path.push_back('/');
  // A short buffer gets the size with the terminator, a good one the length without it: for
  // "/tmp/" a size of 5 returns 6 and writes nothing, a size of 6 returns 5.
  if (!buffer || size < path.size() + 1)
    return static_cast<DWORD>(path.size() + 1);
  memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!pathName || !tempFileName) {
    winapi::setLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder(*pathName ? pathName : ".");
  if (folder.back() != '/')
    folder.push_back('/');
  std::string stem = prefix ? std::string(prefix).substr(0, 3) : std::string();
  auto nameFor = [&](unsigned n) {
    char name[MAX_PATH + 16];
    // Folder "/tmp/", prefix "abcd" and number 0x1A2B give "/tmp/abc1A2B.TMP". The spare room in
    // the buffer lets a name that is too long still measure MAX_PATH or more, which the callers of
    // this lambda test for.
    snprintf(name, sizeof name, "%s%s%X.TMP", folder.c_str(), stem.c_str(), n & 0xFFFF);
    return std::string(name);
  };
  // With a number from the caller the name is only put together: no file is created, the folder is
  // not checked and no forced failure is used up.
  if (unique != 0) {
    std::string name = nameFor(unique);
    if (name.size() >= MAX_PATH) {
      winapi::setLastError(111);  // ERROR_BUFFER_OVERFLOW
      return 0;
    }
    memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  if (takeTempFailure()) {
    winapi::setLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    winapi::setLastError(267);  // ERROR_DIRECTORY
    return 0;
  }
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
    unsigned n = nextUnique();
    std::string name = nameFor(n);
    if (name.size() >= MAX_PATH) {
      winapi::setLastError(111);
      return 0;
    }
    // O_EXCL makes creation itself the test for a free name, so two processes cannot both get it.
    // The empty file stays behind to hold the name.
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      close(fd);
      memcpy(tempFileName, name.c_str(), name.size() + 1);
      return n;
    }
    // Only a name already taken is worth another number; other errors would come back on the next
    // try as well.
    if (errno != EEXIST) {
      winapi::setLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  winapi::setLastError(ERROR_FILE_EXISTS);
  return 0;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (!fileName) {
    winapi::setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  if (stat(fileName, &st) == 0 && S_ISDIR(st.st_mode)) {
    winapi::setLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(fileName) != 0) {
    winapi::setLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
