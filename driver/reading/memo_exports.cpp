/*
 * The memo exports. The persistent pair hands the host a copy of a memo value read back from
 * its column's store; the stores live with the table's reading state, so a reference is only
 * good until SQLTermDataFileForReading. A reference that names no store (field number 0 or
 * beyond the table's fields, or a table whose reading has ended) gives no text. The other
 * pair always answers with a null text.
 */
#include <cstdint>
#include <cstring>

#include "handle/data_file_handle.h"
#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "interface/export_guard.h"
#include "handle/read_state.h"
#include "handle/memo_store.h"

namespace {

void putText(char** target, char* text) noexcept {
  if (target != nullptr)
    *target = text;
}

void releaseText(char** text) noexcept {
  if (text == nullptr)
    return;
  xo::release(*text);
  *text = nullptr;
}

}  // namespace

extern "C" {

int32_t XO_EXPORT_CALL SQLFetchPersistentMemoField(DataFileHandle* handle,
                                                   const MemoReference* reference, char** text,
                                                   void* /*unused4*/) {
  return xo::guardExport([&]() -> int32_t {
    putText(text, nullptr);
    if (handle == nullptr || reference == nullptr || text == nullptr)
      return ResultOk;
    const xo::ReadState* state = handle->readState;
    if (state == nullptr || state->memoStores == nullptr)
      return ResultOk;
    // The reference lies in the host's record buffer, at whatever offset the field has.
    uint32_t length = 0, start = 0;
    uint16_t fieldNumber = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(reference);
    std::memcpy(&length, bytes, 4);
    std::memcpy(&start, bytes + 4, 4);
    std::memcpy(&fieldNumber, bytes + 8, 2);
    if (fieldNumber == 0 || fieldNumber > state->fieldMapCount)
      return ResultOk;
    xo::MemoStore* store = state->memoStores[fieldNumber - 1];
    if (store == nullptr || length == 0)
      return ResultOk;
    if (static_cast<uint64_t>(length) + 1 > SIZE_MAX)
      return ResultNoMemory;
    char* copy = static_cast<char*>(xo::allocate(static_cast<std::size_t>(length) + 1));
    if (copy == nullptr)
      return ResultNoMemory;
    copy[length] = '\0';
    uint32_t got = 0;
    if (store->read(copy, length, start, &got) == 0) {
      xo::release(copy);
      return ResultOk;
    }
    copy[got] = '\0';
    putText(text, copy);
    return ResultOk;
  });
}

int32_t XO_EXPORT_CALL SQLFreePersistentMemoField(void* /*unused1*/, char** text,
                                                  void* /*unused3*/) {
  releaseText(text);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLFetchMemoField(void* /*unused1*/, char** text, void* /*unused3*/) {
  putText(text, nullptr);
  return ResultOk;
}

int32_t XO_EXPORT_CALL SQLFreeMemoField(char** text, void* /*unused2*/) {
  releaseText(text);
  return ResultOk;
}

}  // extern "C"
