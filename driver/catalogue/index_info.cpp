/*
 * Index information: the record, its single-field entries, and the two exports. Descriptions
 * have at most a few hundred fields, so the entry array simply grows by one per entry.
 */
#include "catalogue/index_info.h"

#include <cstring>

#include "handle/data_file_handle.h"
#include "interface/allocator.h"

namespace xo {
namespace {

// Offers each non-memo field as an index of its own. buildIndexInfo publishes a zeroed record
// first and then grows it through appendEntry, which makes both allocations before touching the
// record, so a failure leaves the earlier entries whole. releaseIndexInfo frees such a partial
// record the same way as a full one.
bool appendEntry(DataFileIndexInfo& record, uint16_t fieldNumber) noexcept {
  auto* entries = allocateArray<IndexEntry>(static_cast<std::size_t>(record.entryCount) + 1);
  if (entries == nullptr)
    return false;
  auto* keyFields = allocateArray<uint16_t>(1);
  if (keyFields == nullptr) {
    release(entries);
    return false;
  }
  keyFields[0] = fieldNumber;
  // The first entry has no old array to copy: the record began zeroed, with a null pointer.
  if (record.entryCount > 0) {
    std::memcpy(entries, record.entries, record.entryCount * sizeof(IndexEntry));
  }
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = keyFields;
  entry.reserved16 = 1;
  entry.reserved18 = 1;
  entry.reserved28 = 1;
  entry.reserved30 = 1;
  std::memcpy(&entries[record.entryCount], &entry, sizeof entry);
  // Only the old array goes; its keyFields pointers were copied and now belong to the new one.
  release(record.entries);
  record.entries = entries;
  ++record.entryCount;
  return true;
}

}  // namespace

int32_t buildIndexInfo(int16_t kind, const DataFileInfo* info,
                       DataFileIndexInfo** indexInfo) noexcept {
  if (indexInfo == nullptr)
    return ResultNoMemory;
  auto* record = static_cast<DataFileIndexInfo*>(allocateZeroed(sizeof(DataFileIndexInfo)));
  *indexInfo = record;
  if (record == nullptr)
    return ResultNoMemory;
  if (kind == StoredProcedure || info == nullptr || info->fields == nullptr)
    return ResultOk;
  const FieldInfo* fields = info->fields;
  for (uint16_t i = 0; i < info->fieldCount; ++i) {
    // With a memo as field 1 of fields 0 to 2, entry 0 has key field 0 and entry 1 has key field
    // 2.
    if (fields[i].fieldType == MemoField)
      continue;
    if (!appendEntry(*record, i))
      return ResultNoMemory;
  }
  return ResultOk;
}

void releaseIndexInfo(DataFileIndexInfo* indexInfo) noexcept {
  if (indexInfo == nullptr)
    return;
  IndexEntry* entries = indexInfo->entries;
  for (uint16_t i = 0; entries != nullptr && i < indexInfo->entryCount; ++i) {
    // Key arrays must go first, since their pointers are stored in the entries.
    release(entries[i].keyFields);
  }
  release(entries);
  release(indexInfo);
}

}  // namespace xo
