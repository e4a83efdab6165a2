// A language module with another resource version: the driver must unload it again. When it
// is loaded it notes the process error mode in XO_TEST_LANG_LOAD_ERROR_MODE, so a test can
// see the mode the driver loads language modules under.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#define XO_TEST_EXPORT __declspec(dllexport)
#else
#define XO_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" XO_TEST_EXPORT DWORD WINAPI GetResDllVersion(void) {
  return 0x05000000;
}

namespace {

struct NoteErrorMode {
  NoteErrorMode() {
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(GetErrorMode()));
#ifdef _WIN32
    SetEnvironmentVariableA("XO_TEST_LANG_LOAD_ERROR_MODE", text);
    _putenv_s("XO_TEST_LANG_LOAD_ERROR_MODE", text);
#else
    setenv("XO_TEST_LANG_LOAD_ERROR_MODE", text, 1);
#endif
  }
};

const NoteErrorMode note;

}  // namespace
