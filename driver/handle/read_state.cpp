/*
 * Reading state: allocation and release with everything it owns; the record limit of the
 * host's configuration.
 */
#include "handle/read_state.h"

#include <windows.h>

#include <cstring>

#include "handle/memo_store.h"
#include "interface/resource_text.h"

namespace xo {

// Builds and tears down one table's reading state. createReadState hangs each array on the state
// as soon as it exists, so an early return lets this destructor free whatever was made so far.
// Pointers not yet set are null, which release accepts.
ReadState::~ReadState() {
  if (memoStores != nullptr) {
    // fieldMapCount is also the number of store slots. The slots hold raw pointers, so each store
    // is destroyed before the array that leads to it.
    for (uint16_t i = 0; i < fieldMapCount; ++i) {
      if (memoStores[i] != nullptr)
        xo::Deleter()(memoStores[i]);
    }
    xo::release(memoStores);
  }
  xo::release(fieldMap);
  xo::release(extraMap);
  xo::release(lookupColumn);
  xo::release(keyField);
  xo::release(lookupRequests);
}

UniquePtr<ReadState> createReadState(uint16_t fieldMapCount, uint16_t extraMapCount,
                                     uint16_t tableFieldCount, bool withMemoStores) noexcept {
  UniquePtr<ReadState> state = makeUnique<ReadState>();
  if (!state)
    return state;
  state->tableFieldCount = tableFieldCount;
  // A count of 0 still yields a block, so null here means memory ran out, not an empty map.
  state->fieldMap = static_cast<FieldMapEntry*>(
      allocateZeroed(sizeof(FieldMapEntry) * static_cast<std::size_t>(fieldMapCount)));
  if (state->fieldMap == nullptr)
    return UniquePtr<ReadState>();
  state->fieldMapCount = fieldMapCount;
  state->extraMap = static_cast<FieldMapEntry*>(
      allocateZeroed(sizeof(FieldMapEntry) * static_cast<std::size_t>(extraMapCount)));
  if (state->extraMap == nullptr)
    return UniquePtr<ReadState>();
  state->extraMapCount = extraMapCount;
  if (withMemoStores) {
    state->memoStores = static_cast<MemoStore**>(
        allocateZeroed(sizeof(MemoStore*) * static_cast<std::size_t>(fieldMapCount)));
    if (state->memoStores == nullptr)
      return UniquePtr<ReadState>();
  }
  return state;
}

uint32_t recordLimit() noexcept {
  char value[256] = "";
  // A missing file or entry yields the default "0", which parses to no limit.
  GetPrivateProfileString("Quillon Reports", "MaxNumOfRecordsToRead", "0", value, 255, "qln.ini");
  return static_cast<uint32_t>(parseDecimal(value));
}

}  // namespace xo
