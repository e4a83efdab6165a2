// xo_smoke: loads the driver module through the host loader and prints the answers of the
// calls that need no server. Usage: xo_smoke <path of xodrv32 module>. Exit status 0 when the
// module loads with all 52 exports and every call answers as the host expects.
#include <cstdio>
#include <string>

#include "loader/driver_module.h"

// The exit status is 2 for a wrong argument count and 1 when the module does not load, lacks an
// export or fails a checked call.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <driver module>\n", argv[0]);
    return 2;
  }
  std::string error;
  auto driver = xo::host::DriverModule::open(argv[1], error);
  if (!driver) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const std::string& name : driver->missingExports()) {
    std::fprintf(stderr, "missing export: %s\n", name.c_str());
  }
  // A missing export has a null pointer, and the calls below go through the pointers without
  // testing them, so the run must end here.
  if (!driver->complete())
    return 1;
  std::printf("module %s: %d exports resolved\n", argv[1], xo::DriverExportCount);
  bool ok = true;
  // Notes a failure and carries on, so that one run shows every failing call. Only calls wrapped
  // in it affect the exit status; the other answers are just printed.
  auto check = [&](const char* call, int32_t result) {
    if (result != ResultOk) {
      std::printf("%s returned %d\n", call, result);
      ok = false;
    }
  };

  check("SQLInitPhysicalDatabase", (*driver)->SQLInitPhysicalDatabase(nullptr));

  uint16_t major = 0, minor = 0;
  check("PhysSQLVersionNumber", (*driver)->PhysSQLVersionNumber(&major, &minor, nullptr));
  std::printf("interface version %u.%u\n", major, minor);

  // Shared by the queries below, so each answer has to be printed before the next call overwrites
  // it.
  uint16_t a = 0, b = 0, c = 0;
  uint32_t wide = 0;
  (*driver)->SQLCanRecognizeDataFile(&a, nullptr);
  std::printf("SQLCanRecognizeDataFile %u\n", a);
  (*driver)->SQLCanFetchDataFileInfo(&a, nullptr);
  std::printf("SQLCanFetchDataFileInfo %u\n", a);
  (*driver)->SQLCanFetchDataFileIndexInfo(&wide, nullptr);
  std::printf("SQLCanFetchDataFileIndexInfo %u\n", wide);
  (*driver)->SQLCanBuildIndex(&wide, nullptr);
  std::printf("SQLCanBuildIndex %u\n", wide);
  (*driver)->SQLCanFetchNRecurringRecords(&a, nullptr);
  std::printf("SQLCanFetchNRecurringRecords %u\n", a);
  (*driver)->SQLCanReadSortedOrder(&a, nullptr);
  std::printf("SQLCanReadSortedOrder %u\n", a);
  (*driver)->SQLCanReadRangeOfValues(&a, nullptr);
  std::printf("SQLCanReadRangeOfValues %u\n", a);
  (*driver)->SQLCanUseRecordLocking(&a, &b, nullptr);
  std::printf("SQLCanUseRecordLocking %u %u\n", a, b);
  (*driver)->SQLCanUseFileLocking(&a, &b, nullptr);
  std::printf("SQLCanUseFileLocking %u %u\n", a, b);
  (*driver)->SQLServerCompatible(&a, &b, &c, nullptr);
  std::printf("SQLServerCompatible %u %u %u\n", a, b, c);
  // The three calls are arguments of one printf and C++ leaves their order open, so none may rely
  // on another having run.
  std::printf("SQLChooseSQLTable %d, SQLUseRecordLocking %d, SQLUseFileLocking %d\n",
              (*driver)->SQLChooseSQLTable(nullptr, nullptr, nullptr, nullptr),
              (*driver)->SQLUseRecordLocking(nullptr, nullptr),
              (*driver)->SQLUseFileLocking(nullptr, nullptr));

  // The slot starts out null so that a name the driver did not set prints as an empty text.
  char* names[1] = {nullptr};
  uint16_t count = 0;
  check("SQLFetchDatabaseNameVer17",
        (*driver)->SQLFetchDatabaseNameVer17(names, nullptr, &count, nullptr, nullptr));
  std::printf("database name \"%s\" (count %u)\n", names[0] ? names[0] : "", count);
  (*driver)->SQLFreeDatabaseNameVer17(names, count, nullptr);

  JoinOption* options[64] = {};
  uint16_t optionCount = 0;
  check("SQLFetchJoinOptionInfo",
        (*driver)->SQLFetchJoinOptionInfo(options, nullptr, &optionCount, nullptr));
  std::printf("%u join options\n", optionCount);
  // The loop and the free call below both stop at the array's 64 slots: a count of 70 would list
  // and free 64.
  for (uint16_t i = 0; i < optionCount && i < 64; ++i) {
    if (options[i] != nullptr)
      std::printf("  %2d \"%s\"\n", options[i]->code, options[i]->caption);
  }
  (*driver)->SQLFreeJoinOptionInfo(options, optionCount < 64 ? optionCount : 64, nullptr);

  HMODULE bitmapModule = nullptr;
  const char* stem = nullptr;
  check("SQLFetchDatabasebitmap", (*driver)->SQLFetchDatabasebitmap(&bitmapModule, &stem, nullptr));
  // The stem is printed with each of the three suffixes S, U and X. A handle other than the
  // driver's own is reported as a language module.
  std::printf("bitmaps %sS, %sU, %sX from %s module\n", stem, stem, stem,
              bitmapModule == driver->handle() ? "the driver's own" : "a language");
  (*driver)->SQLFreeDatabasebitmap(&bitmapModule, nullptr);

  // Closes what SQLInitPhysicalDatabase opened, so it has to stay the last driver call.
  check("SQLTermPhysicalDatabase", (*driver)->SQLTermPhysicalDatabase(nullptr));
  std::printf(ok ? "smoke check passed\n" : "smoke check FAILED\n");
  return ok ? 0 : 1;
}
