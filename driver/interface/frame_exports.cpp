/*
 * The exports that answer without a server: start-up and shut-down, the interface version,
 * the capability answers, the operations this driver does not offer, the database name, the
 * join options, the database bitmap and the release of a table-name list.
 */
#include <cstring>

#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "interface/export_guard.h"
#include "interface/language_module.h"
#include "interface/resource_text.h"
#include "resources/resource_ids.h"

namespace {

constexpr const char* DatabaseName = "Oracle7 SQL";
// Static storage: the bitmap query hands out this pointer itself, so there is no copy to free.
constexpr const char BitmapStem[] = "ORACLE";
constexpr int NumberTextSize = 255;

// Writes an output the host may have left out: a null target is skipped. Callers name T
// explicitly, because a literal such as 1 would deduce int and clash with a uint16_t pointer.
template <class T>
void put(T* target, T value) noexcept {
  if (target != nullptr)
    *target = value;
}

}  // namespace

extern "C" {

int32_t XO_EXPORT_CALL SQLInitPhysicalDatabase(void*) {
  return xo::guardExport([]() -> int32_t {
    xo::DriverState& state = xo::driverState();
    // resourceModule stays set after a shut-down that had no language module to release, so a
    // later start-up then keeps the driver's own module without searching again.
    if (state.resourceModule == nullptr) {
      state.resourceModule = xo::resolveResourceModule(xo::LanguageOwner::StartUp);
    } else if (state.languageModule != nullptr &&
               state.languageModuleOwner == xo::LanguageOwner::BitmapQuery) {
      // The bitmap query loaded the language module before start-up. Start-up takes it over,
      // so that ending the bitmap's use does not take the texts and dialogs away from a
      // started driver; shut-down releases it.
      state.languageModuleOwner = xo::LanguageOwner::StartUp;
    }
    // Loaded only once the resource module is settled, and again at each start-up, since the
    // module may differ from the last one.
    xo::loadResourceText(IDS_SELECT, state.selectPrefix, xo::SelectTextSize);
    xo::loadResourceText(IDS_SELECT_BREAK, state.selectPrefixBreak, xo::SelectTextSize);
    state.sharedLogon = nullptr;
    state.sharedUseCount = 0;
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL SQLTermPhysicalDatabase(void*) {
  return xo::guardExport([]() -> int32_t {
    // Releases the module only if start-up owns it, and then also clears resourceModule, so the
    // next start-up or bitmap query resolves it afresh. A module still owned by the bitmap query
    // stays loaded.
    xo::releaseLanguageModule(xo::LanguageOwner::StartUp);
    xo::DriverState& state = xo::driverState();
    state.sharedLogon = nullptr;
    state.sharedUseCount = 0;
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL PhysSQLVersionNumber(uint16_t* major, uint16_t* minor, void*) {
  put<uint16_t>(major, 1);
  put<uint16_t>(minor, 17);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanRecognizeDataFile(uint16_t* answer, void*) {
  put<uint16_t>(answer, 1);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanFetchDataFileInfo(uint16_t* answer, void*) {
  put<uint16_t>(answer, 1);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanFetchDataFileIndexInfo(uint32_t* answer, void*) {
  put<uint32_t>(answer, 3);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanBuildIndex(uint32_t* answer, void*) {
  put<uint32_t>(answer, 0);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanFetchNRecurringRecords(uint16_t* answer, void*) {
  put<uint16_t>(answer, 1);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanReadSortedOrder(uint16_t* answer, void*) {
  put<uint16_t>(answer, 1);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanReadRangeOfValues(uint16_t* answer, void*) {
  put<uint16_t>(answer, 1);
  return ResultOk;
}

// Both answers are 0, in step with SQLUseRecordLocking, which returns ResultNotSupported; change
// them together.
int32_t XO_EXPORT_CALL SQLCanUseRecordLocking(uint16_t* answer1, uint16_t* answer2, void*) {
  put<uint16_t>(answer1, 0);
  put<uint16_t>(answer2, 0);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLCanUseFileLocking(uint16_t* answer1, uint16_t* answer2, void*) {
  put<uint16_t>(answer1, 0);
  put<uint16_t>(answer2, 0);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLServerCompatible(uint16_t* answer1, uint16_t* answer2, uint16_t* answer3,
                                           void*) {
  put<uint16_t>(answer1, 1);
  put<uint16_t>(answer2, 1);
  put<uint16_t>(answer3, 0);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLChooseSQLTable(void*, void*, void*, void*) {
  return ResultNotSupported;
}

int32_t XO_EXPORT_CALL SQLUseRecordLocking(void*, void*) {
  return ResultNotSupported;
}

int32_t XO_EXPORT_CALL SQLUseFileLocking(void*, void*) {
  return ResultNotSupported;
}

// Gives back exactly one name, as a copy that the host returns through SQLFreeDatabaseNameVer17.
// The count is written only after the copy succeeds, so on a memory failure it keeps the host's
// value.
int32_t XO_EXPORT_CALL SQLFetchDatabaseNameVer17(char** names, void*, uint16_t* count, void*,
                                                 void*) {
  return xo::guardExport([&]() -> int32_t {
    if (names == nullptr)
      return ResultNoMemory;
    names[0] = xo::duplicateText(DatabaseName);
    if (names[0] == nullptr)
      return ResultNoMemory;
    put<uint16_t>(count, 1);
    return ResultOk;
  });
}

// Releases the strings but not the array, which belongs to the caller. Each slot is cleared so
// that no stale pointer stays behind.
int32_t XO_EXPORT_CALL SQLFreeDatabaseNameVer17(char** names, uint16_t count, void*) {
  if (names == nullptr)
    return ResultOk;
  for (uint16_t i = 0; i < count; ++i) {
    xo::release(names[i]);
    names[i] = nullptr;
  }
  return ResultOk;
}

// Works in two steps: with null options it only reports the count, and with an array it also fills
// the entries. The array needs room for the full count, which comes from a resource text and is
// not checked against the array's size.
int32_t XO_EXPORT_CALL SQLFetchJoinOptionInfo(JoinOption** options, void*, uint16_t* count, void*) {
  return xo::guardExport([&]() -> int32_t {
    char number[NumberTextSize];
    xo::loadResourceText(IDS_JOIN_COUNT, number, NumberTextSize);
    const auto entries = static_cast<uint16_t>(xo::parseDecimal(number));
    // Written before any allocation, so the count covers entries that end up null and the host
    // frees the same range.
    put<uint16_t>(count, entries);
    if (options == nullptr)
      return ResultOk;
    for (uint16_t n = 0; n < entries; ++n) {
      // An entry that cannot be had stays null; the host's free accepts that.
      auto* option = static_cast<JoinOption*>(xo::allocate(sizeof(JoinOption)));
      options[n] = option;
      if (option == nullptr)
        continue;
      // Codes and captions sit in two runs of consecutive resource ids, both indexed by n: entry 2
      // reads IDS_JOIN_CODE_FIRST + 2 and IDS_JOIN_CAPTION_FIRST + 2. The number buffer is free
      // for reuse because the count is already parsed.
      xo::loadResourceText(IDS_JOIN_CODE_FIRST + n, number, NumberTextSize);
      option->code = static_cast<int16_t>(xo::parseDecimal(number));
      xo::loadResourceText(IDS_JOIN_CAPTION_FIRST + n, option->caption, JoinCaptionSize);
    }
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL SQLFreeJoinOptionInfo(JoinOption** options, uint16_t count, void*) {
  if (options == nullptr)
    return ResultOk;
  for (uint16_t i = 0; i < count; ++i) {
    xo::release(options[i]);
    options[i] = nullptr;
  }
  return ResultOk;
}

// May run before start-up; in that case a language module loaded here belongs to the bitmap query
// until start-up takes it over. If the resource module is already resolved, its handle is passed
// on and ownership does not change.
int32_t XO_EXPORT_CALL SQLFetchDatabasebitmap(HMODULE* module, const char** stem, void*) {
  return xo::guardExport([&]() -> int32_t {
    xo::DriverState& state = xo::driverState();
    if (state.resourceModule == nullptr) {
      state.resourceModule = xo::resolveResourceModule(xo::LanguageOwner::BitmapQuery);
    }
    put<HMODULE>(module, state.resourceModule);
    put<const char*>(stem, BitmapStem);
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL SQLFreeDatabasebitmap(HMODULE* module, void*) {
  return xo::guardExport([&]() -> int32_t {
    // Does nothing once start-up owns the module, or when the driver's own module serves the
    // resources. The host's handle is cleared in every case.
    xo::releaseLanguageModule(xo::LanguageOwner::BitmapQuery);
    put<HMODULE>(module, nullptr);
    return ResultOk;
  });
}

}  // extern "C"
