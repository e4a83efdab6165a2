// A language module without GetResDllVersion: the driver must unload it again.
#ifdef _WIN32
#define XO_TEST_EXPORT __declspec(dllexport)
#else
#define XO_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" XO_TEST_EXPORT int SomethingElse(void) {
  return 6;
}
